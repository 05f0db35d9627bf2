// Where the running application lies, and whether that place keeps it from updating itself.
// Pure text rules: nothing touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

enum class AppLocation { applications, translocated, diskImage, downloads, elsewhere };

// A leading "~" or "~/" takes `processHome` (absent: $HOME; unset: left as is); "." and doubled
// separators go; ".." is resolved lexically in absolute paths only; no trailing separator but
// the root's.
std::string standardizePath(std::string_view path,
                            std::optional<std::string_view> processHome = std::nullopt);

// Both paths are standardised first; the tests are exact, case-sensitive and tried in the
// order of the cases, so an Applications folder on a mounted volume is `diskImage`.
AppLocation classify(std::string_view bundlePath, std::string_view home,
                     std::optional<std::string_view> processHome = std::nullopt);

bool needsMove(AppLocation location);

// The first sentence of the move prompt; empty where no move is offered.
std::string_view promptText(AppLocation location);

}  // namespace marrowby
