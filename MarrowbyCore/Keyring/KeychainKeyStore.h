// A key store whose keys are secret items of one service, with an in-memory copy in front.
#pragma once

#include "MarrowbyCore/Keyring/KeyStore.h"
#include "MarrowbyCore/Keyring/SecItemBackend.h"
#include "MarrowbyCore/Support/LockedBox.h"

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace marrowby {

// Each key is the account of one item; its data is the value's UTF-8 bytes. The data-protection
// kind is tried first, then the legacy one.
//
// Values read or written stay cached for the rest of the run and are never read again, also when
// their write failed (the store then serves them from memory until the program ends). Misses are
// not cached. An empty value is a removal. Saving one key from two threads at once leaves the
// item to whichever add came last: order such saves yourself.
class KeychainKeyStore final : public KeyStore {
public:
    KeychainKeyStore(std::string service, std::string label, std::optional<std::string> accessGroup,
                     std::shared_ptr<SecItemBackend> sec);

    [[nodiscard]] std::optional<std::string> load(const std::string& key) override;
    void save(const std::optional<std::string>& value, const std::string& key) override;
    // Asks the backend every time; the cache is not consulted.
    [[nodiscard]] bool contains(const std::string& key) override;

    // Which kind holds the key as far as this instance has seen; loads it when unknown.
    [[nodiscard]] std::optional<KeychainKind> storedKind(const std::string& key);

    [[nodiscard]] const std::string& service() const { return m_service; }
    [[nodiscard]] const std::string& label() const { return m_label; }

private:
    [[nodiscard]] SecItemQuery query(const std::string& account, KeychainKind kind) const;

    const std::string m_service;
    const std::string m_label;
    const std::optional<std::string> m_accessGroup;
    const std::shared_ptr<SecItemBackend> m_sec;
    LockedBox<std::map<std::string, std::string>> m_cache{{}};
    LockedBox<std::map<std::string, KeychainKind>> m_kinds{{}};
};

namespace KeyStores {

// The store of the account model's cached values: service "<identifier>.account", label
// "Tesmira account", in the Secret Service. `shutdown` cancels its calls when the program ends.
std::shared_ptr<KeyStore> account(std::stop_token shutdown = {});

}  // namespace KeyStores

}  // namespace marrowby
