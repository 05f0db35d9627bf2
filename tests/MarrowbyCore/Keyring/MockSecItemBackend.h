// A GoogleMock SecItemBackend that, unless a test says otherwise, behaves like a small keychain
// of both kinds held in memory.
#pragma once

#include "MarrowbyCore/Keyring/SecItemBackend.h"

#include <gmock/gmock.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace marrowby::testsupport {

class MockSecItemBackend : public SecItemBackend {
public:
    struct Item {
        std::string data;
        std::optional<std::string> label;
    };
    using Key = std::tuple<std::optional<KeychainKind>, std::string, std::string>;

    MockSecItemBackend() {
        using ::testing::Invoke;
        ON_CALL(*this, add).WillByDefault(Invoke(this, &MockSecItemBackend::fakeAdd));
        ON_CALL(*this, copyMatching).WillByDefault(Invoke(this, &MockSecItemBackend::fakeCopy));
        ON_CALL(*this, remove).WillByDefault(Invoke(this, &MockSecItemBackend::fakeRemove));
    }

    MOCK_METHOD(std::int32_t, add, (const SecItemQuery& query), (override));
    MOCK_METHOD(SecItemResult, copyMatching, (const SecItemQuery& query), (override));
    MOCK_METHOD(std::int32_t, remove, (const SecItemQuery& query), (override));

    // The in-memory keychain, reachable behind the store's back.
    void put(std::optional<KeychainKind> kind, const std::string& service,
             const std::string& account, std::string data) {
        std::lock_guard lock(m_mutex);
        m_items[{kind, service, account}] = Item{std::move(data), std::nullopt};
    }
    std::optional<Item> item(std::optional<KeychainKind> kind, const std::string& service,
                             const std::string& account) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find({kind, service, account});
        if (it == m_items.end()) return std::nullopt;
        return it->second;
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    std::int32_t fakeAdd(const SecItemQuery& q) {
        std::lock_guard lock(m_mutex);
        const auto [it, inserted] =
            m_items.try_emplace({q.kind, q.service, q.account}, Item{q.data.value_or(""), q.label});
        return inserted ? SecStatus::success : kDuplicateItem;
    }
    SecItemResult fakeCopy(const SecItemQuery& q) {
        std::lock_guard lock(m_mutex);
        const auto it = m_items.find({q.kind, q.service, q.account});
        if (it == m_items.end()) return {SecStatus::notFound, std::nullopt};
        if (!q.returnData) return {SecStatus::success, std::nullopt};
        return {SecStatus::success, it->second.data};
    }
    std::int32_t fakeRemove(const SecItemQuery& q) {
        std::lock_guard lock(m_mutex);
        return m_items.erase({q.kind, q.service, q.account}) ? SecStatus::success
                                                             : SecStatus::notFound;
    }

    static constexpr std::int32_t kDuplicateItem = -25299;

private:
    mutable std::mutex m_mutex;
    std::map<Key, Item> m_items;
};

}  // namespace marrowby::testsupport
