/*
 * Checks how the app decides from its own path whether it sits where it can update itself. A path
 * is first brought to a standard form, then matched against known folders to give a location, and
 * the location decides whether a move is needed and which text the prompt shows.
 */
#include "MarrowbyCore/Updates/AppLocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby {
namespace {

TEST(AppLocationTest, StandardizesPaths) {
    struct Row {
        std::string_view path;
        std::string_view processHome;
        std::string_view expected;
    };
    // A tilde is expanded only when it is the whole first component, so "~bob/x" and "/a/~/b" keep
    // theirs. In an absolute path ".." removes the component before it and stops at the root:
    // /a/b/../../../c gives /c. A relative path keeps its "..", while "." and doubled or trailing
    // slashes go in both.
    const Row rows[] = {
        {"~", "/home/ann", "/home/ann"},
        {"~/Downloads/Tesmira/", "/home/ann", "/home/ann/Downloads/Tesmira"},
        {"~/x", "/home/ann/", "/home/ann/x"},
        {"~/../bob/./x", "/home/ann", "/home/bob/x"},
        {"~bob/x", "/home/ann", "~bob/x"},
        {"/a/~/b", "/home/ann", "/a/~/b"},
        {"/a//b/./c/", "/home/ann", "/a/b/c"},
        {"/a/b/../../../c", "/home/ann", "/c"},
        {"/", "/home/ann", "/"},
        {"//./", "/home/ann", "/"},
        {"a/./b/../c/", "/home/ann", "a/b/../c"},
        {"", "/home/ann", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(standardizePath(row.path, row.processHome), row.expected) << row.path;
    }

    // Without HOME there is nothing to compare with, so the check is left out.
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(standardizePath("~/x"), standardizePath(std::string(home) + "/x"));
    }
}

TEST(AppLocationTest, ClassifiesAndPrompts) {
    using enum AppLocation;
    struct Row {
        std::string_view path;
        std::string_view home;
        AppLocation expected;
    };
    // Where several folders fit, the order decides: Applications at the root or in the home wins
    // over an AppTranslocation component, which in turn wins over /Volumes. Names match by whole
    // components, so /home/annie is not inside /home/ann. Dots are resolved before matching, so
    // Downloads/../Tools counts as Tools. The Desktop is treated like Downloads.
    const Row rows[] = {
        {"/Applications/Tesmira.app", "/home/ann", applications},
        {"/Applications/Tesmira.app/", "/home/ann", applications},
        {"/home/ann/Applications/Tesmira.app", "/home/ann", applications},
        {"~/Applications/Tesmira.app", "/home/ann", applications},
        {"/Applications/AppTranslocation/Tesmira.app", "/home/ann", applications},
        // The folder itself, another case or another home is not the place.
        {"/Applications/", "/home/ann", elsewhere},
        {"/applications/Tesmira.app", "/home/ann", elsewhere},
        {"/home/bob/Applications/Tesmira.app", "/home/ann", elsewhere},
        {"/private/var/folders/x/T/AppTranslocation/1F2E/d/Tesmira.app", "/home/ann", translocated},
        {"/Volumes/Tesmira/AppTranslocation/Tesmira.app", "/home/ann", translocated},
        {"/Volumes/Tesmira/Tesmira.app", "/home/ann", diskImage},
        {"/Volumes/Disk/Applications/Tesmira.app", "/home/ann", diskImage},
        {"/Volumes", "/home/ann", elsewhere},
        {"/home/ann/Downloads/Tesmira.app", "/home/ann", downloads},
        {"/home/ann//Desktop/./Tesmira.app", "/home/ann/", downloads},
        {"/home/ann/Tools/../Downloads/Tesmira.app", "~", downloads},
        {"/home/ann/Downloads/../Tools/Tesmira.app", "/home/ann", elsewhere},
        {"/home/ann/Downloads", "/home/ann", elsewhere},
        {"/home/annie/Downloads/Tesmira.app", "/home/ann", elsewhere},
        {"/home/ann/Documents/Tesmira.app", "/home/ann", elsewhere},
        {"", "/home/ann", elsewhere},
    };
    for (const Row& row : rows) {
        // The last argument is the process home, which expands a tilde in the path or in the home
        // itself, as in the row whose home is "~".
        EXPECT_EQ(classify(row.path, row.home, "/home/ann"), row.expected)
            << row.path << " in " << row.home;
    }

    const std::string_view diskImageText =
        "Tesmira is running from the disk image or your Downloads folder, where it can't update "
        "itself.";
    // The prompt text is empty exactly where no move is needed.
    const struct {
        AppLocation location;
        bool needsMove;
        std::string_view promptText;
    } effects[] = {
        {applications, false, ""},
        {translocated, true, diskImageText},
        {diskImage, true, diskImageText},
        {downloads, true,
         "Tesmira is running from your Downloads folder, where it can't update itself."},
        {elsewhere, false, ""},
    };
    for (const auto& effect : effects) {
        EXPECT_EQ(needsMove(effect.location), effect.needsMove)
            << static_cast<int>(effect.location);
        EXPECT_EQ(promptText(effect.location), effect.promptText)
            << static_cast<int>(effect.location);
    }
}

}  // namespace
}  // namespace marrowby
