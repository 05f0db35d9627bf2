#include "MarrowbyUI/Images/ImageDiskCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <system_error>
#include <vector>

namespace marrowby {

namespace fs = std::filesystem;

namespace {

bool isEntryName(const QString& name) {
    if (name.size() != 64) return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

}  // namespace

ImageDiskCache::ImageDiskCache(QString directory, qint64 capBytes)
    : m_directory(std::move(directory)), m_cap(capBytes) {}

QString ImageDiskCache::fileName(const QString& url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

fs::path ImageDiskCache::pathOf(const QString& name) const {
    return fs::path(m_directory.toStdString()) / name.toStdString();
}

void ImageDiskCache::ensureIndex() {
    if (m_indexed) return;
    m_indexed = true;
    if (QDir().mkpath(m_directory)) {
        // Artwork URLs say what the user looked at: keep the folder private.
        QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(m_directory.toStdString(), error)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (!isEntryName(name) || !entry.is_regular_file(error)) continue;
        const auto size = static_cast<qint64>(entry.file_size(error));
        if (error) continue;
        const fs::file_time_type used = entry.last_write_time(error);
        if (error) continue;
        m_entries.insert(name, {size, used});
        m_total += size;
    }
    evict();
}

void ImageDiskCache::evict() {
    if (m_total <= m_cap) return;
    std::vector<std::pair<fs::file_time_type, QString>> byAge;
    byAge.reserve(static_cast<size_t>(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        byAge.emplace_back(it->used, it.key());
    }
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [used, name] : byAge) {
        if (m_total <= m_cap) break;
        std::error_code error;
        fs::remove(pathOf(name), error);
        m_total -= m_entries.value(name).size;
        m_entries.remove(name);
    }
}

void ImageDiskCache::forget(const QString& name) {
    std::error_code error;
    fs::remove(pathOf(name), error);
    std::lock_guard lock(m_mutex);
    if (const auto it = m_entries.constFind(name); it != m_entries.cend()) {
        m_total -= it->size;
        m_entries.erase(it);
    }
}

std::optional<QByteArray> ImageDiskCache::read(const QString& url, qint64 maxBytes) {
    const QString name = fileName(url);
    {
        std::lock_guard lock(m_mutex);
        ensureIndex();
        const auto it = m_entries.constFind(name);
        if (it == m_entries.cend()) return std::nullopt;
        if (it->size > maxBytes) return std::nullopt;
    }
    QFile file(QString::fromStdString(pathOf(name).string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) {
        forget(name);
        return std::nullopt;
    }
    QByteArray body = file.readAll();
    file.close();
    if (body.isEmpty()) {
        forget(name);
        return std::nullopt;
    }
    std::error_code error;
    const fs::file_time_type now = fs::file_time_type::clock::now();
    fs::last_write_time(pathOf(name), now, error);
    std::lock_guard lock(m_mutex);
    if (const auto it = m_entries.find(name); it != m_entries.end()) it->used = now;
    return body;
}

bool ImageDiskCache::write(const QString& url, const QByteArray& body) {
    if (body.isEmpty() || body.size() > m_cap) return false;
    const QString name = fileName(url);
    {
        std::lock_guard lock(m_mutex);
        ensureIndex();
    }
    QSaveFile file(QString::fromStdString(pathOf(name).string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (const auto it = m_entries.constFind(name); it != m_entries.cend()) m_total -= it->size;
    m_entries.insert(name, {body.size(), fs::file_time_type::clock::now()});
    m_total += body.size();
    evict();
    return m_entries.contains(name);
}

void ImageDiskCache::remove(const QString& url) {
    {
        std::lock_guard lock(m_mutex);
        ensureIndex();
    }
    forget(fileName(url));
}

qint64 ImageDiskCache::totalBytes() {
    std::lock_guard lock(m_mutex);
    ensureIndex();
    return m_total;
}

}  // namespace marrowby
