#include "MarrowbyCore/Keyring/KeychainSecretStore.h"

#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "TesmiraConfig.h"

namespace marrowby {

KeychainSecretStore::KeychainSecretStore(std::string service, std::shared_ptr<SecItemBackend> sec)
    : m_service(std::move(service)),
      m_sec(sec ? std::move(sec) : std::make_shared<SystemSecItems>()) {}

SecItemQuery KeychainSecretStore::query(const std::string& key) const {
    SecItemQuery q;
    q.service = m_service;
    q.account = key;
    return q;
}

std::optional<std::string> KeychainSecretStore::get(const std::string& key) {
    SecItemQuery q = query(key);
    q.returnData = true;
    auto result = m_sec->copyMatching(q);
    if (result.status != SecStatus::success || !result.data) return std::nullopt;
    if (!Unicode::isValidUTF8(*result.data)) return std::nullopt;
    return std::move(result.data);
}

void KeychainSecretStore::set(const std::string& key, const std::optional<std::string>& value) {
    m_sec->remove(query(key));
    if (!value) return;
    SecItemQuery q = query(key);
    q.data = *value;
    m_sec->add(q);
}

namespace SecretStores {

std::shared_ptr<SecretStore> device(std::stop_token shutdown) {
    return std::make_shared<KeychainSecretStore>(
        std::string(config::appIdentifier) + ".device",
        std::make_shared<SystemSecItems>(std::move(shutdown)));
}

}  // namespace SecretStores

}  // namespace marrowby
