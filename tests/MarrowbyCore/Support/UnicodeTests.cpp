// The Unicode helpers where ICU's 32-bit lengths end, and the shared UTF-8 step.
#include "MarrowbyCore/Support/Unicode.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace marrowby;

namespace {

// "é" and then NUL bytes up to `size`, on pages that are never written: only the first one
// takes memory.
class ZeroPages {
public:
    explicit ZeroPages(std::size_t size) : m_size(size) {
        m_data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m_data == MAP_FAILED) throw std::runtime_error("mmap");
        static_cast<char*>(m_data)[0] = '\xC3';
        static_cast<char*>(m_data)[1] = '\xA9';
    }
    ~ZeroPages() { ::munmap(m_data, m_size); }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;

    std::string_view text() const { return {static_cast<const char*>(m_data), m_size}; }

private:
    void* m_data;
    std::size_t m_size;
};

// A length past INT32_MAX reads as negative, which ICU takes for "up to the first NUL".
TEST(UnicodeLongTexts, LengthsPastICUsRangeAreNeverPassedToIt) {
    const ZeroPages pages(Unicode::maxICULength + 3);
    const std::string_view text = pages.text();

    EXPECT_THROW(static_cast<void>(Unicode::characterCount(text)), std::length_error);
    EXPECT_EQ(Unicode::firstCharacters(text, 2), std::string("\xC3\xA9\0", 3));
}

// Long texts reach ICU in pieces; wherever the cuts fall, the result is that of the whole. The
// tricky part sits across every MiB mark of a 17 MiB text, so it meets any cut on such a mark;
// the reference maps parts cut halfway between the marks, well away from it.
TEST(UnicodeLongTexts, MappingsInPiecesMatchTheWhole) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::string (*map)(std::string_view);
        std::string around;
        std::size_t before;  // bytes of `around` before each mark
    };
    const Case cases[] = {
        {"a sequence", &Unicode::repair, "\xF0\x9F\x98\x80", 2},
        {"stray trail bytes", &Unicode::repair, "\xE2\x82\x80\x80\x80\x80\x80", 5},
        {"a combining mark", &Unicode::nfc, "e\xCC\x81", 1},
        {"Hangul jamo", &Unicode::nfc, "\xE1\x84\x80\xE1\x85\xA1", 3},
        {"a sigma inside a word", &Unicode::lower,
         "A\xCE\xA3"
         "B",
         3},
        {"a sigma ending a word", &Unicode::upper, "\xCE\xB1\xCF\x82 ", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (std::size_t i = 0; text.size() < 17 * kMiB; ++i) text += i % 7 == 6 ? ' ' : 'x';
        for (std::size_t mark = kMiB; mark + c.around.size() < text.size(); mark += kMiB) {
            text.replace(mark - c.before, c.around.size(), c.around);
        }
        std::string expected;
        for (std::size_t start = 0, end = kMiB / 2; start < text.size(); end += kMiB) {
            end = std::min(end, text.size());
            expected += c.map(std::string_view(text).substr(start, end - start));
            start = end;
        }
        EXPECT_TRUE(c.map(text) == expected);
    }
}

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

// ASCII takes a path of its own: CR LF is one character, and a mark after ASCII joins it.
TEST(UnicodeCharacters, ASCIIAgreesWithTheBreakRules) {
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t take;
        std::string first;
    };
    const Case cases[] = {
        {"abc", 3, 2, "ab"},
        {"a\r\nb", 3, 2, "a\r\n"},
        {"\r\r\n\n", 3, 1, "\r"},
        {"ab\xCC\x81", 2, 1, "a"},                         // a combining mark joins the b
        {"ab\xCC\x81", 2, 2, "ab\xCC\x81"},                // and stays with it
        {"x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2, 1, "x"},  // thumbs up with a skin tone
        {"", 0, 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unicode::characterCount(c.text), c.count) << c.text;
        EXPECT_EQ(Unicode::firstCharacters(c.text, c.take), c.first) << c.text;
    }
}

TEST(UnicodeCharacters, ExcerptCutsWholeCharactersAndMarksTheCut) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        std::string text;
        std::size_t count;
        std::string shown;
    };
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\u2026"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026"},  // a mark stays with its letter
        {"e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {family + family, 1, family + "\u2026"},
        {"ab\r\n", 2, "ab\u2026"},
        {"ab\r\n", 3, "ab\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unicode::excerpt(c.text, c.count), c.shown) << c.text;
    }
}
