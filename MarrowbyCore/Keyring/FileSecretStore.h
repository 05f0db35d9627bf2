// A secret store holding every key in one JSON file. It holds its values in plain text, so no
// factory creates it and nothing falls back to it.
#pragma once

#include "MarrowbyCore/Keyring/SecretStore.h"

#include <filesystem>
#include <mutex>

namespace marrowby {

// The file is one JSON object of strings, replaced atomically with mode 0600. A missing,
// unreadable or foreign file reads as empty, and the next set replaces it by one that holds only
// that call's key. The folder must exist: nothing is kept when it does not.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(std::filesystem::path path);

    [[nodiscard]] std::optional<std::string> get(const std::string& key) override;
    void set(const std::string& key, const std::optional<std::string>& value) override;

private:
    const std::filesystem::path m_path;
    std::mutex m_mutex;  // held for each whole operation
};

}  // namespace marrowby
