// The shared UTF-8 step.
#include "MarrowbyCore/Support/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace marrowby;

namespace {

TEST(UnicodeStep, CodePointsAndIllFormedSequences) {
    struct Case {
        std::string_view text;
        std::size_t at;
        std::int32_t value;
        std::size_t next;
    };
    const Case cases[] = {
        {"a", 0, 'a', 1},
        {"x\xC3\xA9", 1, 0xE9, 3},
        {"\xF0\x9F\x98\x80!", 0, 0x1F600, 4},
        {"\xE2\x82", 0, -1, 2},  // cut off at the end
        {"\xE2\x82"
         "a",
         0, -1, 2},                      // cut off before another character
        {"\x80\x80", 0, -1, 1},          // a stray trail byte
        {"\xED\xA0\x80", 0, -1, 1},      // an encoded surrogate
        {"\xC0\xAF", 0, -1, 1},          // an overlong form
        {"\xF4\x90\x80\x80", 0, -1, 1},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        const Unicode::CodePoint got = Unicode::codePointAt(c.text, c.at);
        EXPECT_EQ(got.value, c.value) << testing::PrintToString(c.text);
        EXPECT_EQ(got.next, c.next) << testing::PrintToString(c.text);
    }
}

}  // namespace
