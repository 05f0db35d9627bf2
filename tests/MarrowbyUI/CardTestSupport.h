// Cards, images and a loopback image server for the card, price and chart tests.
#pragma once

#include "FakeService.h"
#include "MarrowbyCore/Models/CardSummary.h"

#include <QBuffer>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QLocale>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace marrowby::uitest {

// An image file of one colour.
inline QByteArray imageBytes(QSize size, const QColor& colour, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline CardSummary card(std::string name = "Pikachu", std::optional<Money> price = std::nullopt) {
    CardSummary c;
    c.id = 25;
    c.game = "pokemon";
    c.setName = "Base Set";
    c.number = "58/102";
    c.name = std::move(name);
    c.marketPrice = std::move(price);
    return c;
}

// Keeps the pointer away from where later tests put their windows (under X it is the real one).
class CursorAway final {
public:
    CursorAway() { QCursor::setPos(QPoint(3000, 3000)); }
    ~CursorAway() { QCursor::setPos(QPoint(3000, 3000)); }
    CursorAway(const CursorAway&) = delete;
    CursorAway& operator=(const CursorAway&) = delete;
};

// Pins QLocale's default (and so the application's locale) for one test.
class LocaleGuard final {
public:
    explicit LocaleGuard(const QLocale& locale) : m_saved(QLocale()) {
        QLocale::setDefault(locale);
    }
    LocaleGuard() : LocaleGuard(QLocale(QLocale::English, QLocale::UnitedStates)) {}
    ~LocaleGuard() { QLocale::setDefault(m_saved); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

private:
    QLocale m_saved;
};

// The loopback service with image routes, counting the transfers it is answering at once.
class ImageServer final {
public:
    // Serves `body` at `path`, each answer held `hold` on the worker (which counts as running).
    void serve(const std::string& path, QByteArray body,
               std::chrono::milliseconds hold = std::chrono::milliseconds(0),
               std::vector<HttpHeader> headers = {}) {
        fake.on("GET", path, [this, body, hold, headers](const testsupport::FakeRequest&) {
            const int now = ++m_active;
            int seen = m_maxActive.load();
            while (now > seen && !m_maxActive.compare_exchange_weak(seen, now)) {
            }
            if (hold.count() > 0) std::this_thread::sleep_for(hold);
            --m_active;
            std::vector<HttpHeader> h = headers;
            h.push_back({"Content-Type", "application/octet-stream"});
            return testsupport::FakeResponse{200, h, body.toStdString()};
        });
    }

    [[nodiscard]] QUrl url(const std::string& path) const {
        return QUrl(QString::fromStdString(fake.baseURL() + path.substr(1)));
    }
    [[nodiscard]] int count(const std::string& path) const {
        int n = 0;
        for (const auto& r : fake.requests()) n += r.path == path ? 1 : 0;
        return n;
    }
    [[nodiscard]] int total() const { return static_cast<int>(fake.requests().size()); }
    [[nodiscard]] int maxActive() const { return m_maxActive; }

    testsupport::FakeService fake;

private:
    std::atomic<int> m_active{0};
    std::atomic<int> m_maxActive{0};
};

}  // namespace marrowby::uitest
