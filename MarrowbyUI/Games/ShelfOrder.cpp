#include "MarrowbyUI/Games/ShelfOrder.h"

#include <cctype>
#include <charconv>

namespace marrowby {

const std::array<ShelfOrder::Shelf, 3>& ShelfOrder::onePieceShelves() {
    static constexpr std::array<Shelf, 3> shelves{
        Shelf{{"OP", ""}, "Booster packs"},
        Shelf{{"EB", "PRB"}, "Extra and premium boosters"},
        Shelf{{"ST", ""}, "Starter decks"},
    };
    return shelves;
}

int ShelfOrder::shelfIndex(std::string_view code) {
    std::string upper(code);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto& shelves = onePieceShelves();
    for (size_t i = 0; i < shelves.size(); ++i) {
        for (const std::string_view prefix : shelves[i].prefixes) {
            if (!prefix.empty() && std::string_view(upper).starts_with(prefix)) {
                return static_cast<int>(i);
            }
        }
    }
    return static_cast<int>(shelves.size());
}

std::int64_t ShelfOrder::setNumber(std::string_view code) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto first = std::find_if(code.begin(), code.end(), isDigit);
    if (first == code.end()) return 0;
    const auto last = std::find_if_not(first, code.end(), isDigit);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(&*first, &*first + (last - first), value);
    return error == std::errc() ? value : 0;
}

std::string ShelfOrder::shelfLabel(int index) {
    const auto& shelves = onePieceShelves();
    if (index >= 0 && index < static_cast<int>(shelves.size()))
        return std::string(shelves[index].label);
    return std::string(otherLabel);
}

std::string ShelfOrder::year(std::string_view date) {
    // Four characters, not bytes: never split a UTF-8 sequence.
    size_t end = 0;
    for (int count = 0; count < 4 && end < date.size(); ++count) {
        ++end;
        while (end < date.size() && (static_cast<unsigned char>(date[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(date.substr(0, end));
}

}  // namespace marrowby
