// What the Secret Service backend decides without reaching the service: error mapping, the inert
// legacy kind, and calls refused once the program is shutting down.
#include "MarrowbyCore/Keyring/SystemSecItems.h"
#include "TesmiraConfig.h"

#include <gtest/gtest.h>

using namespace marrowby;

namespace {

TEST(SystemSecItems, MapsServiceErrorsToStatuses) {
    // Domains and codes as GLib and libsecret define them.
    struct Case {
        const char* domain;
        int code;
        std::int32_t status;
    };
    const Case cases[] = {
        {"secret-error", 3, SecStatus::notFound},               // no such object
        {"secret-error", 2, SecStatus::interactionNotAllowed},  // is locked
        {"secret-error", 1, SecStatus::notAvailable},           // protocol
        {"secret-error", 4, SecStatus::notAvailable},           // already exists
        {"g-io-error-quark", 19, SecStatus::userCancelled},     // cancelled
        {"g-io-error-quark", 1, SecStatus::notAvailable},       // no bus socket
        {"g-io-error-quark", 0, SecStatus::notAvailable},       // cannot autolaunch
        {"g-dbus-error-quark", 2, SecStatus::notAvailable},     // service unknown
        {"g-dbus-error-quark", 19, SecStatus::notAvailable},    // same code, other domain
        {"", 3, SecStatus::notAvailable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemSecItems::statusForError(c.domain, c.code), c.status)
            << c.domain << " " << c.code;
    }
}

TEST(SystemSecItems, TheLegacyKindHoldsNothingAndTakesNothing) {
    SystemSecItems sec;
    SecItemQuery query{"svc", "acct", KeychainKind::legacy, std::nullopt, "label", "data", true};
    EXPECT_EQ(sec.add(query), SecStatus::notAvailable);
    EXPECT_EQ(sec.copyMatching(query), (SecItemResult{SecStatus::notFound, std::nullopt}));
    EXPECT_EQ(sec.remove(query), SecStatus::notFound);
}

TEST(SystemSecItems, RefusesEveryCallAfterShutdown) {
    std::stop_source shutdown;
    shutdown.request_stop();
    SystemSecItems sec(shutdown.get_token());
    for (const std::optional<KeychainKind> kind :
         {std::optional<KeychainKind>(), std::optional(KeychainKind::dataProtection)}) {
        SecItemQuery query{"svc", "acct", kind, std::nullopt, "label", "data", true};
        EXPECT_EQ(sec.add(query), SecStatus::userCancelled);
        EXPECT_EQ(sec.copyMatching(query).status, SecStatus::userCancelled);
        query.returnData = false;
        EXPECT_EQ(sec.copyMatching(query).status, SecStatus::userCancelled);
        EXPECT_EQ(sec.remove(query), SecStatus::userCancelled);
    }
    EXPECT_TRUE(sec.itemsOfService("svc").empty());
}

TEST(SystemSecItems, TheSchemaIsNamedAfterTheApplication) {
    EXPECT_EQ(SystemSecItems::schemaName(),
              std::string(config::appIdentifier) + ".GenericPassword");
}

}  // namespace
