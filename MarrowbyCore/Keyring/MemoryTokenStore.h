// A token store that forgets its pair at the end of the run.
#pragma once

#include "MarrowbyCore/Keyring/TokenStore.h"

#include <mutex>

namespace marrowby {

class MemoryTokenStore final : public TokenStore {
public:
    explicit MemoryTokenStore(std::optional<TokenPair> tokens = std::nullopt);

    [[nodiscard]] std::optional<TokenPair> load() override;
    void save(const std::optional<TokenPair>& pair) override;

private:
    std::mutex m_mutex;
    std::optional<TokenPair> m_tokens;
};

}  // namespace marrowby
