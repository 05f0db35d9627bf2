// A key store that forgets everything at the end of the run.
#pragma once

#include "MarrowbyCore/Keyring/KeyStore.h"
#include "MarrowbyCore/Support/LockedBox.h"

#include <map>

namespace marrowby {

// The empty string is a value like any other.
class InMemoryKeyStore final : public KeyStore {
public:
    InMemoryKeyStore() = default;

    [[nodiscard]] std::optional<std::string> load(const std::string& key) override;
    void save(const std::optional<std::string>& value, const std::string& key) override;
    [[nodiscard]] bool contains(const std::string& key) override;

private:
    LockedBox<std::map<std::string, std::string>> m_box{{}};
};

}  // namespace marrowby
