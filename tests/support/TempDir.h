// A private temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>

namespace marrowby::testsupport {

class TempDir final {
public:
    // A new folder "tesmira-XXXXXX" (mode 0700) in the system's temporary folder.
    TempDir();
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace marrowby::testsupport
