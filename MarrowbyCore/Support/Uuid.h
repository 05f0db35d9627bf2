// Random (version 4) UUIDs as lower-case text, from the secure random source.
#pragma once

#include <string>
#include <string_view>

namespace marrowby::Uuid {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower-case hex.
std::string random();

// True for 36-character UUID text of any version, in either letter case.
bool isValid(std::string_view text);

}  // namespace marrowby::Uuid
