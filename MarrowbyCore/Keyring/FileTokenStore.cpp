#include "MarrowbyCore/Keyring/FileTokenStore.h"

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Keyring/AtomicFile.h"

#include <system_error>

namespace marrowby {

FileTokenStore::FileTokenStore(std::filesystem::path path) : m_path(std::move(path)) {}

std::optional<TokenPair> FileTokenStore::load() {
    std::lock_guard lock(m_mutex);
    const auto bytes = AtomicFile::read(m_path);
    if (!bytes) return std::nullopt;
    try {
        return JSON::decode<TokenPair>(*bytes);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

void FileTokenStore::save(const std::optional<TokenPair>& pair) {
    std::lock_guard lock(m_mutex);
    std::optional<std::string> bytes;
    if (pair) {
        try {
            bytes = JSON::encode(*pair);
        } catch (const EncodeError&) {
        }
    }
    if (bytes) {
        AtomicFile::write(m_path, *bytes);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

}  // namespace marrowby
