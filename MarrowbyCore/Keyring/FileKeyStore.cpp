#include "MarrowbyCore/Keyring/FileKeyStore.h"

#include "MarrowbyCore/Keyring/AtomicFile.h"
#include "MarrowbyCore/Keyring/StringMapFile.h"

namespace marrowby {

FileKeyStore::FileKeyStore(std::filesystem::path path) : m_path(std::move(path)) {}

std::optional<std::string> FileKeyStore::load(const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto values = StringMapFile::read(m_path);
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return std::move(it->second);
}

void FileKeyStore::save(const std::optional<std::string>& value, const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto values = StringMapFile::read(m_path);
    if (value) {
        values[key] = *value;
    } else {
        values.erase(key);
    }
    // Failures are dropped: the write below then fails as well and the file stays as it was.
    AtomicFile::createFolders(m_path.parent_path());
    StringMapFile::write(m_path, values);
}

bool FileKeyStore::contains(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return StringMapFile::read(m_path).contains(key);
}

}  // namespace marrowby
