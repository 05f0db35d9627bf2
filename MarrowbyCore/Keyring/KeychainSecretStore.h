// A secret store whose keys are secret items of one service, in the platform's default store.
#pragma once

#include "MarrowbyCore/Keyring/SecItemBackend.h"
#include "MarrowbyCore/Keyring/SecretStore.h"

#include <memory>
#include <stop_token>
#include <string>

namespace marrowby {

// Keeps nothing in memory: when the store cannot be reached a value set now is gone at once. A
// new value replaces the old one by delete and add, so a failed add leaves the key empty.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::string service,
                                 std::shared_ptr<SecItemBackend> sec = nullptr);

    [[nodiscard]] std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::optional<std::string>& value) override;

    [[nodiscard]] const std::string& service() const { return m_service; }

private:
    [[nodiscard]] SecItemQuery query(const std::string& key) const;

    const std::string m_service;
    const std::shared_ptr<SecItemBackend> m_sec;
};

namespace SecretStores {

// The device's store: service "<identifier>.device" in the Secret Service. `shutdown` cancels
// its calls when the program ends.
std::shared_ptr<SecretStore> device(std::stop_token shutdown = {});

}  // namespace SecretStores

}  // namespace marrowby
