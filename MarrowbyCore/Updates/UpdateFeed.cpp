#include "MarrowbyCore/Updates/UpdateFeed.h"

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Updates/ForcedUpdate.h"

#include <nlohmann/json.hpp>

namespace marrowby::UpdateFeed {

std::optional<UpdateFeedEntry> parse(std::string_view body) {
    using nlohmann::json;
    // Refused when nested deep: the copies and the dump below recurse once per level.
    const json document = JSON::parseDocument(body);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto build = document.find("build");
    if (build == document.end()) return std::nullopt;
    // Read through the release document's parser, so numbers keep one set of rules.
    json requirement = json::object();
    requirement["minimumBuild"] = *build;
    if (const auto version = document.find("version"); version != document.end())
        requirement["minimumVersion"] = *version;
    const auto outcome = UpdateRequirement::parse(requirement.dump());
    if (!outcome.requirement) return std::nullopt;
    UpdateFeedEntry entry;
    entry.build = outcome.requirement->minimumBuild();
    entry.version = outcome.requirement->minimumVersion();
    if (const auto page = document.find("page"); page != document.end() && page->is_string())
        entry.page = page->get<std::string>();
    return entry;
}

}  // namespace marrowby::UpdateFeed
