// The signed-in user's profile as the account service describes it.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/JSON/Record.h"

#include <optional>
#include <string>
#include <vector>

namespace marrowby {

// Read and written by the shared JSON coding (snake-case keys, its date rules). "id" is
// required, and "provider" inside each identity; a value of the wrong type anywhere fails the
// whole profile.
struct AccountProfile {
    // One way the user signs in: "apple", "google", "email" or another provider name.
    struct Identity {
        std::string provider;
        std::optional<std::string> email;
        std::optional<bool> privateRelay;

        static constexpr auto fields() {
            return std::tuple{field("provider", &Identity::provider),
                              field("email", &Identity::email),
                              field("privateRelay", &Identity::privateRelay)};
        }
        bool operator==(const Identity&) const = default;
    };

    std::string id;
    std::optional<std::string> email;
    std::optional<std::string> name;
    std::optional<Date> createdAt;
    std::optional<std::vector<Identity>> identities;  // in the service's order

    static constexpr auto fields() {
        return std::tuple{field("id", &AccountProfile::id), field("email", &AccountProfile::email),
                          field("name", &AccountProfile::name),
                          field("createdAt", &AccountProfile::createdAt),
                          field("identities", &AccountProfile::identities)};
    }
    bool operator==(const AccountProfile&) const = default;

    // The name when it is present and not empty, else the e-mail (even an empty one), else
    // "Your Tesmira account".
    [[nodiscard]] std::string displayName() const;

    // One display name per identity, in order, duplicates kept: "Apple", "Google", "Email" for
    // those exact providers, otherwise each white-space separated word capitalised.
    [[nodiscard]] std::vector<std::string> providerNames() const;

    // Whether any identity's e-mail is a private relay address.
    [[nodiscard]] bool usesPrivateRelay() const;
};

}  // namespace marrowby
