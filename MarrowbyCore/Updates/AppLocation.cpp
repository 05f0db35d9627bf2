/*
 * Sorts the application's path into a location by comparing text, then derives from that location
 * whether a move is needed and how the prompt begins. classify() passes both the bundle path and
 * the home folder through standardizePath(), because its prefix tests rely on single separators
 * and resolved dots. needsMove() and promptText() switch over the same enum separately, so a new
 * location has to be decided in both.
 */
#include "MarrowbyCore/Updates/AppLocation.h"

#include <cstdlib>
#include <vector>

namespace marrowby {

namespace {

std::string expandTilde(std::string_view path, std::optional<std::string_view> processHome) {
    // "~user" is left alone: only the process's own home is known.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) {
        return std::string(path);
    }
    if (!processHome) {
        const char* env = std::getenv("HOME");
        if (env == nullptr) {
            return std::string(path);
        }
        processHome = env;
    }
    // Dropping just the "~" keeps the slash: "~/x" with home "/home/a" gives "/home/a/x". A
    // doubled slash from a home that ends in one disappears in standardizePath().
    return std::string(*processHome) + std::string(path.substr(1));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Collects the parts worth keeping and joins them again: "/a/./b//../c/" pushes a and b, pops b at
// "..", pushes c and gives "/a/c". The relative "a/../b" comes back unchanged.
std::string standardizePath(std::string_view path, std::optional<std::string_view> processHome) {
    const std::string expanded = expandTilde(path, processHome);
    const bool absolute = !expanded.empty() && expanded[0] == '/';

    // These views point into `expanded`, which must outlive them.
    std::vector<std::string_view> parts;
    std::string_view rest = expanded;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        // Above the root there is only the root; a relative start is unknown, so ".." stays.
        if (part == ".." && absolute) {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += parts[i];
    }
    return result;
}

AppLocation classify(std::string_view bundlePath, std::string_view home,
                     std::optional<std::string_view> processHome) {
    const std::string p = standardizePath(bundlePath, processHome);
    const std::string h = standardizePath(home, processHome);

    // The closing slash in each prefix keeps a sibling such as "/ApplicationsOld/x" from matching.
    if (startsWith(p, "/Applications/") || startsWith(p, h + "/Applications/")) {
        return AppLocation::applications;
    }
    if (p.find("/AppTranslocation/") != std::string::npos) {
        return AppLocation::translocated;
    }
    if (startsWith(p, "/Volumes/")) {
        return AppLocation::diskImage;
    }
    if (startsWith(p, h + "/Downloads/") || startsWith(p, h + "/Desktop/")) {
        return AppLocation::downloads;
    }
    return AppLocation::elsewhere;
}

bool needsMove(AppLocation location) {
    switch (location) {
        case AppLocation::translocated:
        case AppLocation::diskImage:
        case AppLocation::downloads:
            return true;
        case AppLocation::applications:
        case AppLocation::elsewhere:
            return false;
    }
    // Reached only by a value outside the enum. With no default label, the compiler can warn when
    // a new case is left out.
    return false;
}

std::string_view promptText(AppLocation location) {
    switch (location) {
        case AppLocation::translocated:
        case AppLocation::diskImage:
            return "Tesmira is running from the disk image or your Downloads folder, where it "
                   "can't "
                   "update itself.";
        case AppLocation::downloads:
            return "Tesmira is running from your Downloads folder, where it can't update itself.";
        case AppLocation::applications:
        case AppLocation::elsewhere:
            return "";
    }
    return "";
}

}  // namespace marrowby
