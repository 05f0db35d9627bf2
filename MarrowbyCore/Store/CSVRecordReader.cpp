#include "MarrowbyCore/Store/CSVRecordReader.h"

#include <algorithm>
#include <array>

namespace marrowby {

namespace {

// The delimiters are ASCII, so a byte scan finds them in UTF-8 without decoding.
constexpr auto kSpecial = [] {
    std::array<bool, 256> table{};
    for (char c : {'"', ',', '\r', '\n'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

}  // namespace

CSVRecordReader::CSVRecordReader(std::string_view text) : m_text(text) {
    if (m_text.starts_with("\xEF\xBB\xBF")) m_text.remove_prefix(3);
}

std::string& CSVRecordReader::startCell() {
    if (m_used == m_cells.size()) m_cells.emplace_back();
    std::string& cell = m_cells[m_used];
    cell.clear();
    return cell;
}

bool CSVRecordReader::next() {
    const std::string_view text = m_text;
    const std::size_t size = text.size();
    while (!m_done) {
        m_used = 0;
        std::string* cell = &startCell();
        bool quoted = false;
        bool lineEnded = false;
        std::size_t i = m_position;
        while (i < size && !lineEnded) {
            if (quoted) {
                const auto quote = text.find('"', i);
                if (quote == std::string_view::npos) {
                    // An unclosed quote takes the rest of the text.
                    cell->append(text.substr(i));
                    i = size;
                    break;
                }
                cell->append(text.substr(i, quote - i));
                if (quote + 1 < size && text[quote + 1] == '"') {
                    *cell += '"';
                    i = quote + 2;
                } else {
                    quoted = false;
                    i = quote + 1;
                }
                continue;
            }
            std::size_t stop = i;
            while (stop < size && !kSpecial[static_cast<unsigned char>(text[stop])]) ++stop;
            cell->append(text.substr(i, stop - i));
            if (stop == size) {
                i = size;
                break;
            }
            i = stop + 1;
            switch (text[stop]) {
                case '"':
                    // Text after a closing quote joins the cell, and so does a later quote.
                    if (cell->empty()) {
                        quoted = true;
                    } else {
                        *cell += '"';
                    }
                    break;
                case ',':
                    ++m_used;
                    cell = &startCell();
                    break;
                case '\r':
                    if (i < size && text[i] == '\n') ++i;
                    lineEnded = true;
                    break;
                default:  // '\n'
                    lineEnded = true;
                    break;
            }
        }
        m_position = i;
        // The end of the text ends the last record once more; a final line end adds nothing.
        if (!lineEnded) m_done = true;
        ++m_used;
        // A cell of blanks is not empty; only records of empty cells are passed over.
        const auto current = cells();
        if (std::any_of(current.begin(), current.end(), [](const auto& c) { return !c.empty(); })) {
            return true;
        }
    }
    m_used = 0;
    return false;
}

}  // namespace marrowby
