#include "MarrowbyCore/Support/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace marrowby::FileSync {

int syncFile(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace marrowby::FileSync
