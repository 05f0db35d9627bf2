#include "MarrowbyCore/Keyring/StringMapFile.h"

#include "MarrowbyCore/Keyring/AtomicFile.h"

#include <nlohmann/json.hpp>

namespace marrowby::StringMapFile {

std::map<std::string, std::string> read(const std::filesystem::path& path) {
    const auto bytes = AtomicFile::read(path);
    if (!bytes) return {};
    const auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (!document.is_object()) return {};
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) return {};
        values.emplace(key, value.get<std::string>());
    }
    return values;
}

bool write(const std::filesystem::path& path, const std::map<std::string, std::string>& values) {
    std::string bytes;
    try {
        bytes = nlohmann::json(values).dump();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return AtomicFile::write(path, bytes);
}

}  // namespace marrowby::StringMapFile
