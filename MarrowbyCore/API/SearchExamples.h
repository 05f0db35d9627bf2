// The searches the app suggests: the home screen's example chips and the card numbers and set
// code of Explore's search prompt and "No cards found" message. One list, so that the demo
// catalogue's tests check the very texts a user is shown.
#pragma once

#include <array>
#include <string_view>

namespace marrowby::SearchExamples {

// A set code and number, and a printed number with its set's total.
inline constexpr std::string_view codeNumber = "OP05-119";
inline constexpr std::string_view printedNumber = "4/102";
// A set code with a number after it.
inline constexpr std::string_view setCode = "MEW 25";

// The home screen's chips, in order.
inline constexpr std::array<std::string_view, 4> home{codeNumber, "199/165", setCode,
                                                      "Charizard ex"};

}  // namespace marrowby::SearchExamples
