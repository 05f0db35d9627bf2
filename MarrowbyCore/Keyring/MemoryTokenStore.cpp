#include "MarrowbyCore/Keyring/MemoryTokenStore.h"

namespace marrowby {

MemoryTokenStore::MemoryTokenStore(std::optional<TokenPair> tokens) : m_tokens(std::move(tokens)) {}

std::optional<TokenPair> MemoryTokenStore::load() {
    std::lock_guard lock(m_mutex);
    return m_tokens;
}

void MemoryTokenStore::save(const std::optional<TokenPair>& pair) {
    std::lock_guard lock(m_mutex);
    m_tokens = pair;
}

}  // namespace marrowby
