#include "MarrowbyCore/Accounts/PKCE.h"

#include "MarrowbyCore/Crypto/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace marrowby {
namespace {

bool allUnreserved(std::string_view text) {
    return text.find_first_not_of(PKCE::unreservedCharacters()) == std::string_view::npos;
}

TEST(PKCE, UnreservedCharacters) {
    EXPECT_EQ(PKCE::unreservedCharacters(),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
}

TEST(PKCE, VerifierLengthIsClamped) {
    const std::vector<std::pair<int, std::size_t>> cases = {
        {-5, 43}, {0, 43}, {42, 43}, {43, 43}, {44, 44}, {128, 128}, {129, 128}, {1000, 128},
    };
    for (const auto& [requested, expected] : cases) {
        SCOPED_TRACE(requested);
        const std::string verifier = PKCE::verifier(requested);
        EXPECT_EQ(verifier.size(), expected);
        EXPECT_TRUE(PKCE::isValid(verifier));
    }
}

TEST(PKCE, VerifiersUseTheWholeAlphabetAndNothingElse) {
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string verifier = PKCE::verifier(128);
        ASSERT_TRUE(allUnreserved(verifier)) << verifier;
        ASSERT_TRUE(PKCE::isValid(verifier)) << verifier;
        seen.insert(verifier.begin(), verifier.end());
    }
    // 25600 characters miss one of the 66 with negligible probability.
    EXPECT_EQ(seen.size(), 66u);
}

TEST(PKCE, VerifierSkipsBytesAbove197AndRefills) {
    // Each call must hand over as many bytes as the verifier is long.
    std::deque<std::vector<std::uint8_t>> batches;
    std::vector<std::uint8_t> first = {198, 0, 255, 197, 62, 63, 64, 65, 66, 131, 132, 25, 26};
    first.resize(43, 200);
    batches.push_back(first);
    batches.push_back(std::vector<std::uint8_t>(43, 255));
    std::vector<std::uint8_t> third(32, 1);
    third.resize(43, 2);
    batches.push_back(third);

    std::vector<std::size_t> requested;
    const auto source = [&](std::size_t count) {
        requested.push_back(count);
        auto batch = batches.front();
        batches.pop_front();
        return batch;
    };

    const std::string verifier = PKCE::verifier(43, source);
    EXPECT_EQ(verifier, "A~-._~A~AZa" + std::string(32, 'B'));
    EXPECT_EQ(requested, (std::vector<std::size_t>{43, 43, 43}));
}

TEST(PKCE, IsValidChecksLengthAndCharacters) {
    const std::string ok43(43, 'a');
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {std::string(42, 'a'), false},
        {ok43, true},
        {std::string(128, '~'), true},
        {std::string(129, 'a'), false},
        {ok43.substr(0, 42) + "+", false},
        {ok43.substr(0, 42) + "=", false},
        {ok43.substr(0, 42) + "/", false},
        {ok43.substr(0, 42) + " ", false},
        {ok43.substr(0, 42) + std::string(1, '\0'), false},
        {ok43.substr(0, 41) + "\xc3\xa9", false},
        {"-._~" + ok43.substr(4), true},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PKCE::isValid(text), valid);
    }
}

TEST(PKCE, ChallengeMatchesRfc7636Example) {
    const std::vector<std::uint8_t> octets = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                              125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                              191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    const std::string verifier = Base64URL::encode(octets);
    ASSERT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_TRUE(PKCE::isValid(verifier));
    EXPECT_EQ(PKCE::challenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(PKCE::challenge(PKCE::verifier(128)).size(), 43u);
}

TEST(PKCE, StateIsUrlSafeAndFresh) {
    const std::string state = PKCE::state();
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(state.find_first_of("+/="), std::string::npos);
    const auto decoded = Base64URL::decode(state);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), 24u);
    EXPECT_NE(PKCE::state(), state);
}

}  // namespace
}  // namespace marrowby
