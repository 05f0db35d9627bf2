// A key store holding every key in one JSON file. It holds its values in plain text, so no
// factory creates it and nothing falls back to it.
#pragma once

#include "MarrowbyCore/Keyring/KeyStore.h"

#include <filesystem>
#include <mutex>

namespace marrowby {

// The file is one JSON object of strings. A missing, unreadable or foreign file reads as empty,
// and the next save replaces it by one that holds only the key just saved. A save creates the
// missing folders (mode 0700) and writes the whole file atomically with mode 0600. The empty
// string is a value like any other. Two instances on one file are not coordinated.
class FileKeyStore final : public KeyStore {
public:
    explicit FileKeyStore(std::filesystem::path path);

    [[nodiscard]] std::optional<std::string> load(const std::string& key) override;
    void save(const std::optional<std::string>& value, const std::string& key) override;
    [[nodiscard]] bool contains(const std::string& key) override;

private:
    const std::filesystem::path m_path;
    std::mutex m_mutex;  // held for each whole operation
};

}  // namespace marrowby
