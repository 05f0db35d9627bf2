// The artwork's disk cache: one file per URL, named by its SHA-256, with a size cap.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <filesystem>
#include <mutex>
#include <optional>

namespace marrowby {

// Safe from any thread. The folder is the cache's alone: files whose names are not 64 hex digits
// are left alone and not counted. Least recently used files go first once the cap is passed; a
// read counts as a use (the file's modification time), so the order survives a restart.
class ImageDiskCache final {
public:
    ImageDiskCache(QString directory, qint64 capBytes);

    // Lower-case hex SHA-256 of the whole URL text, query included.
    [[nodiscard]] static QString fileName(const QString& url);

    // The stored body; absent when there is none or it is larger than `maxBytes`. An entry that
    // cannot be read is deleted.
    [[nodiscard]] std::optional<QByteArray> read(const QString& url, qint64 maxBytes);
    // Writes atomically, then evicts down to the cap. False when nothing was kept.
    bool write(const QString& url, const QByteArray& body);
    void remove(const QString& url);

    [[nodiscard]] qint64 totalBytes();
    [[nodiscard]] const QString& directory() const { return m_directory; }
    [[nodiscard]] qint64 cap() const { return m_cap; }

private:
    struct Entry {
        qint64 size = 0;
        std::filesystem::file_time_type used;
    };

    [[nodiscard]] std::filesystem::path pathOf(const QString& name) const;
    void ensureIndex();  // with m_mutex held
    void evict();        // with m_mutex held
    void forget(const QString& name);

    QString m_directory;
    qint64 m_cap;
    std::mutex m_mutex;
    bool m_indexed = false;
    QHash<QString, Entry> m_entries;
    qint64 m_total = 0;
};

}  // namespace marrowby
