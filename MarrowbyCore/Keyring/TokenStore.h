// Where the signed-in user's token pair is kept across launches.
#pragma once

#include "MarrowbyCore/Models/TokenPair.h"

#include <optional>

namespace marrowby {

// Neither operation reports a failure: a pair that cannot be read counts as no pair, and a write
// that fails is dropped. Implementations are shared objects, safe to call from any thread; both
// calls may block on the system's secret storage or the file system.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    [[nodiscard]] virtual std::optional<TokenPair> load() = 0;
    // Nothing clears the stored pair.
    virtual void save(const std::optional<TokenPair>& pair) = 0;
};

}  // namespace marrowby
