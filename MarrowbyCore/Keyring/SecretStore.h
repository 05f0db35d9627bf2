// Small named texts of the installation, such as the device id.
#pragma once

#include <optional>
#include <string>

namespace marrowby {

// Neither operation reports a failure: a value that cannot be read is absent, and a write that
// fails is dropped. Implementations are shared objects, safe to call from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    [[nodiscard]] virtual std::optional<std::string> get(const std::string& key) = 0;
    // Nothing removes the key.
    virtual void set(const std::string& key, const std::optional<std::string>& value) = 0;
};

}  // namespace marrowby
