// A file holding one JSON object of strings, as the file key and secret stores keep it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace marrowby::StringMapFile {

// The file's members; empty when the file is missing or unreadable, is not a JSON object, or
// has a member that is not a string.
std::map<std::string, std::string> read(const std::filesystem::path& path);

// Writes the map compactly and atomically (see AtomicFile::write). False when a value cannot be
// encoded (text that is not UTF-8) or the write failed.
bool write(const std::filesystem::path& path, const std::map<std::string, std::string>& values);

}  // namespace marrowby::StringMapFile
