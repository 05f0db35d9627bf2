// The token pair as JSON in a file. It holds the tokens in plain text, so no factory creates it
// and nothing falls back to it.
#pragma once

#include "MarrowbyCore/Keyring/TokenStore.h"

#include <filesystem>
#include <mutex>

namespace marrowby {

// The file holds the pair as the shared encoder writes it, replaced atomically with mode 0600; a
// missing or undecodable file is no pair. Saving nothing removes the file. The folder must
// exist: nothing is kept when it does not.
class FileTokenStore final : public TokenStore {
public:
    explicit FileTokenStore(std::filesystem::path path);

    [[nodiscard]] std::optional<TokenPair> load() override;
    void save(const std::optional<TokenPair>& pair) override;

private:
    const std::filesystem::path m_path;
    std::mutex m_mutex;
};

}  // namespace marrowby
