// The wait texts of a rate-limit cooldown, from a whole number of seconds. Zero and negative
// values read as no wait; every 64-bit value gives a text.
#pragma once

#include <cstdint>
#include <string>

namespace marrowby::WaitFormat {

// Sentence form: "1 second", "30 seconds", "about a minute", "about 2 minutes", "about an hour",
// "about 3 hours", "about a day".
std::string approx(std::int64_t seconds);

// Countdown clock: "0:05", "9:59", then rounded minutes: "10 min", "1 h", "1 h 30 min".
std::string clock(std::int64_t seconds);

// Button title: "45 s", the clock up to 599 seconds, then the sentence form.
std::string label(std::int64_t seconds);

// Spelled out for screen readers: "1 minute 15 seconds", "2 hours 1 minute".
std::string spoken(std::int64_t seconds);

}  // namespace marrowby::WaitFormat
