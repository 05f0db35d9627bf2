// Reads CSV text one record at a time, reusing its cell buffers, so an import of a large file
// never holds all of its records at once.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

class CSVRecordReader {
public:
    // The widest record that is read. The export writes 20 columns and a spreadsheet may add a
    // few; a line of nothing but commas would otherwise cost a string for every comma.
    static constexpr std::size_t maxCells = 256;

    // `text` must outlive the reader. A leading byte order mark is skipped.
    explicit CSVRecordReader(std::string_view text);

    // Moves to the next record that has a non-empty cell; false once the text is used up.
    // Commas separate cells; CR LF, LF and CR end records outside quotes; a quote opens quoting
    // only in an empty cell; an unclosed quote takes the rest of the text.
    bool next();

    // The cells of the current record, valid until the next call to next(). None for a record
    // that is too wide.
    [[nodiscard]] std::span<const std::string> cells() const { return {m_cells.data(), m_used}; }
    // Whether the current record has more than maxCells cells. Its cells past the limit were only
    // scanned for text, never kept, and none of them is given.
    [[nodiscard]] bool tooWide() const { return m_tooWide; }

private:
    std::string& startCell();

    std::string_view m_text;
    std::size_t m_position = 0;
    bool m_done = false;
    std::vector<std::string> m_cells;  // grows to the widest record; buffers are kept
    std::size_t m_used = 0;
    bool m_tooWide = false;
};

}  // namespace marrowby
