#include "MarrowbyCore/Keyring/KeychainTokenStore.h"

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "TesmiraConfig.h"

namespace marrowby {

KeychainTokenStore::KeychainTokenStore(std::shared_ptr<KeyStore> keys, std::string slot)
    : m_keys(std::move(keys)), m_slot(std::move(slot)) {}

std::optional<TokenPair> KeychainTokenStore::load() {
    if (m_loaded.value()) return m_memory.value();
    std::lock_guard lock(m_writeMutex);
    return loadLocked();
}

std::optional<TokenPair> KeychainTokenStore::loadLocked() {
    // Another thread may have finished the first read while this one waited for the mutex.
    if (m_loaded.value()) return m_memory.value();

    std::optional<TokenPair> pair;
    if (const auto text = m_keys->load(m_slot)) {
        try {
            pair = JSON::decode<TokenPair>(*text);
        } catch (const DecodeError&) {
            // Left in the slot until the next save replaces it.
        }
    }
    m_memory.withValue([&](auto& memory) { memory = pair; });
    m_loaded.withValue([](bool& loaded) { loaded = true; });
    return pair;
}

void KeychainTokenStore::save(const std::optional<TokenPair>& pair) {
    std::lock_guard lock(m_writeMutex);
    const auto previous = loadLocked();
    m_memory.withValue([&](auto& memory) { memory = pair; });
    m_loaded.withValue([](bool& loaded) { loaded = true; });

    if (!pair) {
        m_keys->save(std::nullopt, m_slot);
        return;
    }
    if (previous && previous->refreshToken == pair->refreshToken &&
        previous->userId == pair->userId && m_keys->contains(m_slot)) {
        return;
    }
    std::string text;
    try {
        text = JSON::encode(*pair);
    } catch (const EncodeError&) {
        return;
    }
    m_keys->save(Unicode::repair(text), m_slot);
}

namespace TokenStores {

std::shared_ptr<TokenStore> keychain(std::stop_token shutdown) {
    auto keys = std::make_shared<KeychainKeyStore>(
        std::string(config::appIdentifier) + ".auth", "Tesmira sign-in", std::nullopt,
        std::make_shared<SystemSecItems>(std::move(shutdown)));
    return std::make_shared<KeychainTokenStore>(std::move(keys), "tokens");
}

}  // namespace TokenStores

}  // namespace marrowby
