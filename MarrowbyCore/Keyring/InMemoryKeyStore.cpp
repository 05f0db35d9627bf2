#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"

namespace marrowby {

std::optional<std::string> InMemoryKeyStore::load(const std::string& key) {
    return m_box.withValue([&](const auto& values) -> std::optional<std::string> {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
}

void InMemoryKeyStore::save(const std::optional<std::string>& value, const std::string& key) {
    m_box.withValue([&](auto& values) {
        if (value) {
            values[key] = *value;
        } else {
            values.erase(key);
        }
    });
}

bool InMemoryKeyStore::contains(const std::string& key) {
    return m_box.withValue([&](const auto& values) { return values.contains(key); });
}

}  // namespace marrowby
