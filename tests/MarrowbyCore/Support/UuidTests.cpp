#include "MarrowbyCore/Support/Uuid.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace marrowby {
namespace {

int hexValue(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

TEST(Uuid, RandomIsLowerCaseVersion4Text) {
    for (int i = 0; i < 1000; ++i) {
        const std::string text = Uuid::random();
        SCOPED_TRACE(text);
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (at == 8 || at == 13 || at == 18 || at == 23) {
                ASSERT_EQ(text[at], '-');
            } else {
                ASSERT_TRUE((text[at] >= '0' && text[at] <= '9') ||
                            (text[at] >= 'a' && text[at] <= 'f'));
            }
        }
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(hexValue(text[19]) & 0b1100, 0b1000);  // variant bits 10
        EXPECT_TRUE(Uuid::isValid(text));
    }
}

TEST(Uuid, RandomDoesNotRepeat) {
    constexpr int kCount = 5000;
    std::set<std::string> seen;
    for (int i = 0; i < kCount; ++i) seen.insert(Uuid::random());
    EXPECT_EQ(seen.size(), std::size_t{kCount});
}

TEST(Uuid, ThreadsAndForkedChildrenNeverShareRandomBytes) {
    std::vector<std::vector<std::string>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& ids : drawn) {
        threads.emplace_back([&ids] {
            for (int i = 0; i < 2000; ++i) ids.push_back(Uuid::random());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> seen;
    for (const auto& ids : drawn) seen.insert(ids.begin(), ids.end());
    EXPECT_EQ(seen.size(), 8000u);

    // A child forked after this thread drew must not hand out what the parent draws next.
    Uuid::random();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string id = Uuid::random();
        const bool sent = ::write(pipeEnds[1], id.data(), id.size()) == 36;
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    char buffer[36];
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, 36);
    EXPECT_NE(std::string(buffer, 36), Uuid::random());
}

TEST(Uuid, IsValid) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"123e4567-e89b-42d3-a456-426614174000", true},
        {"123E4567-E89B-42D3-A456-426614174000", true},  // upper case
        {"123e4567-E89b-12d3-a456-426614174000", true},  // mixed case, version 1
        {"00000000-0000-0000-0000-000000000000", true},
        {"", false},
        {"123e4567-e89b-42d3-a456-42661417400", false},    // one short
        {"123e4567-e89b-42d3-a456-4266141740000", false},  // one long
        {"123e4567e89b-42d3-a456-4266141740000", false},   // hyphen missing
        {"123e4567-e89b-42d3-a456-42661417400g", false},   // not hex
        {"123e4567-e89b-42d3-a456-42661417400 ", false},
        {"{23e4567-e89b-42d3-a456-42661417400}", false},
        {"123e4567-e89b-42d3-a45-6426614174000", false},  // hyphen moved
        {"123e4567_e89b_42d3_a456_426614174000", false},
        {"123e4567-e89b-42d3-a456-426614174000\n", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Uuid::isValid(text), valid);
    }
}

}  // namespace
}  // namespace marrowby
