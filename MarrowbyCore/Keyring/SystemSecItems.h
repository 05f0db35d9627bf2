// SecItemBackend over the desktop's Secret Service (libsecret), in the default collection.
//
// Every item uses one schema whose name is stored with the item and matched on every call, and
// carries the attributes "service" and "account". Items are never synchronised, but any process
// of the same user can read them. The legacy kind is inert here: nothing is ever found in it and
// nothing can be added to it.
//
// Calls block on D-Bus and may raise an unlock prompt: make them off the GUI thread and never
// while holding a lock that other threads need.
#pragma once

#include "MarrowbyCore/Keyring/SecItemBackend.h"

#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace marrowby {

class SystemSecItems final : public SecItemBackend {
public:
    // A stop request (the application's shutdown) cancels calls in progress and refuses new
    // ones with SecStatus::userCancelled.
    explicit SystemSecItems(std::stop_token shutdown = {});

    std::int32_t add(const SecItemQuery& query) override;
    SecItemResult copyMatching(const SecItemQuery& query) override;
    std::int32_t remove(const SecItemQuery& query) override;

    // What an item shows of itself, without its secret.
    struct ItemInfo {
        std::string label;
        std::map<std::string, std::string> attributes;
    };

    // Every item whose "service" attribute is `service`, of any schema; nothing when the
    // Secret Service cannot be reached. Unlocks nothing and reads no secret.
    std::vector<ItemInfo> itemsOfService(const std::string& service);

    // The schema name stored with every item; part of the stored format, never to change.
    static const std::string& schemaName();

    // Loads the Secret Service library now, on the calling thread, so that the first call does
    // not. Nothing when it cannot be loaded: calls then find the service unavailable.
    static void preload() noexcept;

    // The status of a failed call, from its error's domain name and code.
    static std::int32_t statusForError(std::string_view domain, int code) noexcept;

private:
    std::stop_token m_shutdown;
};

}  // namespace marrowby
