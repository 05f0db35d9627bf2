// The token pair as JSON text in one slot of a key store, with an in-memory copy in front.
#pragma once

#include "MarrowbyCore/Keyring/TokenStore.h"
#include "MarrowbyCore/Support/LockedBox.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace marrowby {

class KeyStore;

// The key store is read once, by the first load or save; from then on the in-memory copy is the
// truth for this run, whatever happens to the slot or to later writes. A save that changes only
// the access token, lifetime or scope is kept in memory: the slot is rewritten only when the
// refresh token or the user changes, or the slot is gone.
class KeychainTokenStore final : public TokenStore {
public:
    KeychainTokenStore(std::shared_ptr<KeyStore> keys, std::string slot);

    [[nodiscard]] std::optional<TokenPair> load() override;
    void save(const std::optional<TokenPair>& pair) override;

    [[nodiscard]] const std::shared_ptr<KeyStore>& keys() const { return m_keys; }
    [[nodiscard]] const std::string& slot() const { return m_slot; }

private:
    // The first read of the key store; call with m_writeMutex held.
    std::optional<TokenPair> loadLocked();

    const std::shared_ptr<KeyStore> m_keys;
    const std::string m_slot;
    LockedBox<std::optional<TokenPair>> m_memory{std::nullopt};
    LockedBox<bool> m_loaded{false};
    // Orders the first read and every save, so a first read that ends late cannot put an older
    // pair back over a save. Held across key-store calls; never taken by a load that is
    // answered from memory.
    std::mutex m_writeMutex;
};

namespace TokenStores {

// The program's token store: slot "tokens" of a key store in the Secret Service with service
// "<identifier>.auth" and label "Tesmira sign-in". `shutdown` cancels its calls when the program
// ends.
std::shared_ptr<TokenStore> keychain(std::stop_token shutdown = {});

}  // namespace TokenStores

}  // namespace marrowby
