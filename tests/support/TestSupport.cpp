#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace marrowby::testsupport {

std::filesystem::path fixturesDir() {
    return TESMIRA_TEST_FIXTURES_DIR;
}

std::string readFixture(const std::string& relativePath) {
    std::ifstream in(fixturesDir() / relativePath, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing fixture " << relativePath;
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace marrowby::testsupport
