// Small utilities shared by the test executables.
#pragma once

#include <filesystem>
#include <string>

namespace marrowby::testsupport {

// The folder of committed test fixtures (tests/fixtures).
std::filesystem::path fixturesDir();

// Reads a fixture file whole; fails the calling test when it is missing.
std::string readFixture(const std::string& relativePath);

}  // namespace marrowby::testsupport
