// Small utilities shared by the test executables.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace marrowby::testsupport {

// The folder of committed test fixtures (tests/fixtures).
std::filesystem::path fixturesDir();

// Reads a fixture file whole; fails the calling test when it is missing.
std::string readFixture(const std::string& relativePath);

// A JSON value of `depth` arrays, each inside the one before: "[[...]]".
inline std::string nestedArrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// One member of each item, in order: what a test compares when whole values would say too much.
template <class T, class Owner, class Member>
std::vector<Member> collect(const std::vector<T>& items, Member Owner::*member) {
    std::vector<Member> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(item.*member);
    return out;
}

}  // namespace marrowby::testsupport
