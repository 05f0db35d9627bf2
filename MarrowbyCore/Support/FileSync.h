// Putting written bytes and renames on the disk, for files replaced in one step.
#pragma once

#include <filesystem>

namespace marrowby::FileSync {

// 0 once the open file's bytes are on the disk, else the errno of the failed sync: a full disk
// or an I/O error that a network mount reports only now.
[[nodiscard]] int syncFile(int fd);

// Makes renames and removals in `folder` (empty: the working folder) durable. A folder that
// cannot be opened or synced is left: the files in it are whole either way.
void syncFolder(const std::filesystem::path& folder);

}  // namespace marrowby::FileSync
