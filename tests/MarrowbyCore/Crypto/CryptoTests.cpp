#include "MarrowbyCore/Crypto/SHA256.h"
#include "MarrowbyCore/Crypto/SecureRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace marrowby {
namespace {

std::string hex(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const auto b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

TEST(SecureRandom, ReturnsRequestedLength) {
    for (const std::size_t count : {0u, 1u, 24u, 32u, 4096u}) {
        EXPECT_EQ(secureRandomBytes(count).size(), count);
    }
}

TEST(SecureRandom, BytesVary) {
    const auto bytes = secureRandomBytes(8192);
    const std::set<std::uint8_t> distinct(bytes.begin(), bytes.end());
    // 8192 uniform draws leave some byte value unseen with probability below 1e-11.
    EXPECT_EQ(distinct.size(), 256u);
    EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
}

TEST(Sha256, KnownVectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [text, digest] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hex(sha256(text)), digest);
    }
}

TEST(Sha256, HashesPastEmbeddedZeroBytes) {
    EXPECT_NE(sha256(std::string_view("a\0b", 3)), sha256("a"));
}

}  // namespace
}  // namespace marrowby
