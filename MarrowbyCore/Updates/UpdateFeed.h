// The update notifier's feed: {"build": ..., "version": ..., "page": ...}. The build and version
// follow the release document's rules, so both documents read numbers the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowby {

struct UpdateFeedEntry {
    std::string build;
    // Absent when missing or not a version string.
    std::optional<std::string> version;
    // As written; whoever opens it decides whether it is safe.
    std::optional<std::string> page;

    bool operator==(const UpdateFeedEntry&) const = default;
};

namespace UpdateFeed {

// Absent unless the body is a JSON object whose "build" is a build number.
std::optional<UpdateFeedEntry> parse(std::string_view body);

}  // namespace UpdateFeed
}  // namespace marrowby
