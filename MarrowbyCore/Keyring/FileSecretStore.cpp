#include "MarrowbyCore/Keyring/FileSecretStore.h"

#include "MarrowbyCore/Keyring/StringMapFile.h"

namespace marrowby {

FileSecretStore::FileSecretStore(std::filesystem::path path) : m_path(std::move(path)) {}

std::optional<std::string> FileSecretStore::get(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto values = StringMapFile::read(m_path);
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return std::move(it->second);
}

void FileSecretStore::set(const std::string& key, const std::optional<std::string>& value) {
    std::lock_guard lock(m_mutex);
    auto values = StringMapFile::read(m_path);
    if (value) {
        values[key] = *value;
    } else {
        values.erase(key);
    }
    StringMapFile::write(m_path, values);
}

}  // namespace marrowby
