// The seam between the keychain stores and the system's secret storage: add, find and delete one
// generic-password item at a time.
#pragma once

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Keyring/SecStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marrowby {

// Which of the two stores holds an item; stores that try both try them in this order.
enum class KeychainKind { dataProtection, legacy };

template <>
struct EnumTraits<KeychainKind> {
    static constexpr std::string_view name = "KeychainKind";
    static constexpr std::array<std::pair<KeychainKind, std::string_view>, 2> cases{{
        {KeychainKind::dataProtection, "dataProtection"},
        {KeychainKind::legacy, "legacy"},
    }};
};

// One item, addressed by service and account. Label and data matter only to add; an add also
// asks for an item readable on this device only and never synchronised.
struct SecItemQuery {
    std::string service;
    std::string account;
    std::optional<KeychainKind> kind;  // absent: the platform's default store
    std::optional<std::string> accessGroup;
    std::optional<std::string> label;
    std::optional<std::string> data;  // the item's bytes, any bytes
    bool returnData = false;          // copyMatching: read the bytes as well

    bool operator==(const SecItemQuery&) const = default;
};

struct SecItemResult {
    std::int32_t status = SecStatus::notFound;
    std::optional<std::string> data;  // only on success with returnData

    bool operator==(const SecItemResult&) const = default;
};

// Every call blocks until the store answers and may be made from any thread.
class SecItemBackend {
public:
    virtual ~SecItemBackend() = default;

    virtual std::int32_t add(const SecItemQuery& query) = 0;
    virtual SecItemResult copyMatching(const SecItemQuery& query) = 0;
    virtual std::int32_t remove(const SecItemQuery& query) = 0;
};

}  // namespace marrowby
