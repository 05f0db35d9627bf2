// A stand-in for the desktop's opener: a shell script, written to a temporary folder, that the
// URL opener runs in place of xdg-open with the address as its one argument.
#pragma once

#include "TempDir.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <string>

namespace marrowby::test {

class StubOpener {
public:
    // `script` is the body of a POSIX shell script, e.g. "exit 3".
    explicit StubOpener(const std::string& script) {
        std::ofstream(m_path) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    }

    [[nodiscard]] QString program() const { return QString::fromStdString(m_path.string()); }
    // A file in the stub's own folder, for scripts that leave a trace.
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return m_dir / name; }

private:
    testsupport::TempDir m_dir;
    std::filesystem::path m_path = m_dir / "opener";
};

}  // namespace marrowby::test
