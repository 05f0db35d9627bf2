// Which ways of signing in the service offers right now.
#pragma once

#include "MarrowbyCore/JSON/Record.h"

namespace marrowby {

struct SignInOptions {
    bool apple = false;
    bool web = false;
    bool dev = false;

    static constexpr auto fields() {
        return std::tuple{field("apple", &SignInOptions::apple), field("web", &SignInOptions::web),
                          field("dev", &SignInOptions::dev)};
    }
    bool operator==(const SignInOptions&) const = default;
};

}  // namespace marrowby
