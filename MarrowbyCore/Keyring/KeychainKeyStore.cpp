#include "MarrowbyCore/Keyring/KeychainKeyStore.h"

#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "TesmiraConfig.h"

#include <array>

namespace marrowby {

namespace {

constexpr std::array kKinds{KeychainKind::dataProtection, KeychainKind::legacy};

}  // namespace

KeychainKeyStore::KeychainKeyStore(std::string service, std::string label,
                                   std::optional<std::string> accessGroup,
                                   std::shared_ptr<SecItemBackend> sec)
    : m_service(std::move(service)),
      m_label(std::move(label)),
      m_accessGroup(std::move(accessGroup)),
      m_sec(std::move(sec)) {}

SecItemQuery KeychainKeyStore::query(const std::string& account, KeychainKind kind) const {
    SecItemQuery q;
    q.service = m_service;
    q.account = account;
    q.kind = kind;
    if (kind == KeychainKind::dataProtection) q.accessGroup = m_accessGroup;
    return q;
}

std::optional<std::string> KeychainKeyStore::load(const std::string& key) {
    auto cached = m_cache.withValue([&](const auto& cache) -> std::optional<std::string> {
        const auto it = cache.find(key);
        if (it == cache.end()) return std::nullopt;
        return it->second;
    });
    if (cached) return cached;

    for (const KeychainKind kind : kKinds) {
        SecItemQuery q = query(key, kind);
        q.returnData = true;
        auto result = m_sec->copyMatching(q);
        if (result.status != SecStatus::success || !result.data ||
            !Unicode::isValidUTF8(*result.data)) {
            continue;
        }
        m_cache.withValue([&](auto& cache) { cache[key] = *result.data; });
        m_kinds.withValue([&](auto& kinds) { kinds[key] = kind; });
        return std::move(result.data);
    }
    return std::nullopt;
}

void KeychainKeyStore::save(const std::optional<std::string>& value, const std::string& key) {
    // Replace by delete and add, from both kinds, so no stale copy is left in the other one.
    for (const KeychainKind kind : kKinds) m_sec->remove(query(key, kind));

    const bool removal = !value || value->empty();
    m_cache.withValue([&](auto& cache) {
        if (removal) {
            cache.erase(key);
        } else {
            cache[key] = *value;
        }
    });
    m_kinds.withValue([&](auto& kinds) { kinds.erase(key); });
    if (removal) return;

    for (const KeychainKind kind : kKinds) {
        SecItemQuery q = query(key, kind);
        q.data = *value;
        q.label = m_label;
        const std::int32_t status = m_sec->add(q);
        if (status == SecStatus::success) {
            m_kinds.withValue([&](auto& kinds) { kinds[key] = kind; });
            return;
        }
        // Any other refusal is final; the cache keeps the value for this run.
        if (status != SecStatus::missingEntitlement) return;
    }
}

bool KeychainKeyStore::contains(const std::string& key) {
    for (const KeychainKind kind : kKinds) {
        SecItemQuery q = query(key, kind);
        q.returnData = false;
        if (m_sec->copyMatching(q).status == SecStatus::success) return true;
    }
    return false;
}

std::optional<KeychainKind> KeychainKeyStore::storedKind(const std::string& key) {
    const auto known = [&] {
        return m_kinds.withValue([&](const auto& kinds) -> std::optional<KeychainKind> {
            const auto it = kinds.find(key);
            if (it == kinds.end()) return std::nullopt;
            return it->second;
        });
    };
    if (auto kind = known()) return kind;
    (void)load(key);
    return known();
}

namespace KeyStores {

std::shared_ptr<KeyStore> account(std::stop_token shutdown) {
    return std::make_shared<KeychainKeyStore>(
        std::string(config::appIdentifier) + ".account", "Tesmira account", std::nullopt,
        std::make_shared<SystemSecItems>(std::move(shutdown)));
}

}  // namespace KeyStores

}  // namespace marrowby
