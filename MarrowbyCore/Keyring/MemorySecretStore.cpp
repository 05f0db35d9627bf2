#include "MarrowbyCore/Keyring/MemorySecretStore.h"

namespace marrowby {

std::optional<std::string> MemorySecretStore::get(const std::string& key) {
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

void MemorySecretStore::set(const std::string& key, const std::optional<std::string>& value) {
    std::lock_guard lock(m_mutex);
    if (value) {
        m_values[key] = *value;
    } else {
        m_values.erase(key);
    }
}

}  // namespace marrowby
