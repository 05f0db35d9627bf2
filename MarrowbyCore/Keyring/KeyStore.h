// Small string values under string keys, kept across launches.
#pragma once

#include <optional>
#include <string>

namespace marrowby {

// No operation reports a failure: a value that cannot be read counts as not stored, and a write
// that fails is dropped. Implementations are shared objects, safe to call from any thread.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    [[nodiscard]] virtual std::optional<std::string> load(const std::string& key) = 0;
    // Nothing removes the key.
    virtual void save(const std::optional<std::string>& value, const std::string& key) = 0;
    [[nodiscard]] virtual bool contains(const std::string& key) = 0;
};

}  // namespace marrowby
