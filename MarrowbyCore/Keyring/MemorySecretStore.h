// A secret store that forgets everything at the end of the run.
#pragma once

#include "MarrowbyCore/Keyring/SecretStore.h"

#include <map>
#include <mutex>

namespace marrowby {

class MemorySecretStore final : public SecretStore {
public:
    MemorySecretStore() = default;

    [[nodiscard]] std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::optional<std::string>& value) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

}  // namespace marrowby
