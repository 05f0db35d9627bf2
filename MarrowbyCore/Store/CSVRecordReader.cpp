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
    const auto anyText = [](std::span<const std::string> cells) {
        return std::any_of(cells.begin(), cells.end(), [](const auto& c) { return !c.empty(); });
    };
    while (!m_done) {
        m_used = 0;
        m_tooWide = false;
        std::string* cell = &startCell();
        bool quoted = false;
        bool lineEnded = false;
        // Past maxCells the last cell's buffer takes each further cell in turn, and is only
        // checked for text: the record is refused whole, but a blank one is still passed over.
        bool wideText = false;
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
                    if (m_tooWide) {
                        wideText = wideText || !cell->empty();
                        cell->clear();
                    } else if (m_used + 1 < maxCells) {
                        ++m_used;
                        cell = &startCell();
                    } else {
                        m_tooWide = true;
                        wideText = anyText({m_cells.data(), m_used + 1});
                        cell->clear();
                    }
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
        if (m_tooWide) {
            m_used = 0;
            if (wideText || !cell->empty()) return true;
            continue;
        }
        // A cell of blanks is not empty; only records of empty cells are passed over.
        if (anyText(cells())) return true;
    }
    m_used = 0;
    m_tooWide = false;
    return false;
}

}  // namespace marrowby
