// Whole-file reads and all-or-nothing replacement, for the small files of the file stores.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marrowby::AtomicFile {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read(const std::filesystem::path& path);

// Replaces the file in one step: a temporary file of mode 0600 in the same folder is written,
// flushed to disk and renamed over the target. False when a step failed; the target is then as
// it was. Creates no folder.
bool write(const std::filesystem::path& path, std::string_view bytes);

// Creates the missing folders of `folder`, each with mode 0700 (folders that exist keep theirs).
// True when the folder exists afterwards.
bool createFolders(const std::filesystem::path& folder);

}  // namespace marrowby::AtomicFile
