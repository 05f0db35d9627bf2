// The texts the application shows name no platform it does not run on.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text is kept as written in the source, with escapes unresolved, and the line is where the
// literal starts, counted from 1.
struct Literal {
    std::string text;
    int line = 0;
};

// The string literals of a C++ source, comments and character literals skipped; raw strings
// included.
std::vector<Literal> stringLiterals(const std::string& source) {
    std::vector<Literal> out;
    int line = 1;
    std::size_t i = 0;
    // The one place that counts lines while skipping text. It stops at the end of the source, so a
    // search for a newline that finds none simply ends the scan.
    const auto advance = [&](std::size_t to) {
        for (; i < to && i < source.size(); ++i)
            if (source[i] == '\n') ++line;
    };
    while (i < source.size()) {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            advance(source.find('\n', i));
        } else if (source.compare(i, 2, "/*") == 0) {
            advance(source.find("*/", i + 2) + 2);
        } else if (c == 'R' && source.compare(i + 1, 1, "\"") == 0 &&
                   (i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1])))) {
            // The delimiter is whatever stands between the quote and the parenthesis. For
            // R"x(...)x" it is x, so the literal ends at )x" and quotes inside it do not matter.
            const std::size_t open = source.find('(', i + 2);
            const std::string end = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t close = source.find(end, open);
            out.push_back({source.substr(open + 1, close - open - 1), line});
            advance(close + end.size());
        } else if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1]))) {
            advance(i + 1);  // a digit separator, as in 10'000
        } else if (c == '"' || c == '\'') {
            const int start = line;
            std::string text;
            ++i;
            while (i < source.size() && source[i] != c) {
                // A backslash is copied together with the character after it, so an escaped quote
                // does not end the literal.
                if (source[i] == '\\') text += source[i++];
                text += source[i++];
            }
            ++i;
            // Character literals are read through but not kept. Without this step the quote in '"'
            // would open a string and swallow the code after it.
            if (c == '"') out.push_back({text, start});
        } else {
            advance(i + 1);
        }
    }
    return out;
}

TEST(VisibleTexts, LiteralsAreFoundOutsideCommentsOnly) {
    const auto found = stringLiterals(
        "// \"in a comment\"\nauto a = \"one\"; /* \"two\" */ char q = '\"';\n"
        "auto b = R\"x(raw \"quoted\")x\"; auto c = \"esc\\\"aped\"; int n = 10'000;\n"
        "auto d = \"last\";");
    std::vector<std::string> texts;
    for (const Literal& literal : found) texts.push_back(literal.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "raw \"quoted\"", "esc\\\"aped", "last"}));
    EXPECT_EQ(found.front().line, 2);
}

// Scans the application's sources for device and system names inside string literals. Whole words
// are matched, so "Mac" is caught but "Machine" is not, and the two key symbols are matched
// anywhere.
TEST(VisibleTexts, NameNoMacOrIPad) {
    // On Linux "this Mac" reads "this computer"; the other devices stay unnamed.
    const std::regex platform(R"(\b(Mac|Macs|MacBook|iMac|iPad|iPhone|macOS|OS X)\b|⌘|⌥)");
    const std::filesystem::path root(TESMIRA_SOURCE_DIR);
    std::vector<std::string> found;
    int files = 0;
    for (const char* folder : {"MarrowbyCore", "MarrowbyUI", "MarrowbyFeatures", "Tesmira"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            ++files;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream source;
            source << in.rdbuf();
            for (const Literal& literal : stringLiterals(source.str())) {
                // Hits are collected as path, line and text and reported together, so one run
                // lists everything there is to change.
                if (std::regex_search(literal.text, platform))
                    found.push_back(std::filesystem::relative(entry.path(), root).string() + ":" +
                                    std::to_string(literal.line) + ": " + literal.text);
            }
        }
    }
    // Guards against passing for the wrong reason: with a wrong root or an extension filter that
    // matches nothing, the list of hits would be empty too.
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
