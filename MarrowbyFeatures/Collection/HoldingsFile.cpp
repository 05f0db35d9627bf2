/*
 * Reads a whole small file into memory under a byte limit and hands the bytes to the CSV import.
 * Every refusal comes out as an empty optional, so the import runs only on bytes that were read
 * without an error.
 */
#include "MarrowbyFeatures/Collection/HoldingsFile.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace marrowby {

std::optional<std::string> readSmallFile(const QString& path, qint64 limit) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file measured is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < limit) {
        std::string buffer(std::size_t(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (got < 0) {
                if (errno == EINTR) continue;
                failed = true;
                break;
            }
            // The file shrank since fstat: what was read so far is kept and the buffer cut to it.
            if (got == 0) break;
            done += std::size_t(got);
        }
        if (!failed) {
            buffer.resize(done);
            // With a limit of 10 the probe runs only after 9 bytes were read.
            char extra = 0;
            // A file that grew past the limit since fstat is refused as well.
            const ssize_t more = done + 1 >= std::size_t(limit) ? ::read(fd, &extra, 1) : 0;
            if (more <= 0) bytes = std::move(buffer);
        }
    }
    ::close(fd);
    return bytes;
}

std::optional<CollectionCSV::ImportResult> importHoldingsFile(const QString& path, qint64 limit) {
    const std::optional<std::string> bytes = readSmallFile(path, limit);
    if (!bytes) return std::nullopt;
    // The import repairs invalid UTF-8 itself, and only when there is any.
    return CollectionCSV::importHoldings(*bytes);
}

}  // namespace marrowby
