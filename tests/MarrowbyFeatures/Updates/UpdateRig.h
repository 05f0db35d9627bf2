// A checker against the loopback fake, with settings in a temporary folder, a manual clock and a
// manual timer source.
#pragma once

#include "FakeService.h"
#include "ManualClock.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"
#include "MarrowbyFeatures/Updates/UpdateController.h"
#include "MarrowbyFeatures/Updates/UpdateTimerSource.h"
#include "TempDir.h"
#include "qt/RecordingUrlOpener.h"

#include <QSettings>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace marrowby::test {

inline constexpr const char* releasePath = "/download/mac/release.json";

class ManualTimerSource final : public UpdateTimerSource {
public:
    void start(std::chrono::nanoseconds interval, std::function<void()> fire) override {
        ++starts;
        this->interval = interval;
        m_fire = std::move(fire);
    }
    void fire() {
        if (m_fire) m_fire();
    }

    int starts = 0;
    std::chrono::nanoseconds interval{0};

private:
    std::function<void()> m_fire;
};

// The real client, counting the sends that have returned, answered or not.
class CountingHttpClient final : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request, std::stop_token stop) override {
        try {
            HttpResponse response = m_next.send(request, std::move(stop));
            returned(false);
            return response;
        } catch (const TransportError& error) {
            returned(error.kind() == TransportError::Kind::cancelled);
            throw;
        }
    }

    // Blocks the calling thread, event loop included, until `count` sends have returned: an
    // answer that is in then still waits to be applied.
    [[nodiscard]] bool waitReturned(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_returned >= count; });
    }

    [[nodiscard]] int cancelled() const {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    void returned(bool cancelled) {
        {
            std::lock_guard lock(m_mutex);
            ++m_returned;
            if (cancelled) ++m_cancelled;
        }
        m_changed.notify_all();
    }

    CurlHttpClient m_next;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_returned = 0;
    int m_cancelled = 0;
};

// The loopback fake, settings in a temporary folder, a manual clock and timer source and an
// HTTP client for the checks of the rig on top, which it drops first.
struct FetchRig {
    // Declared first so the clients go before it.
    testsupport::FakeService fake;
    testsupport::TempDir dir;
    QSettings settings{QString::fromStdString((dir / "settings.ini").string()),
                       QSettings::IniFormat};
    testsupport::ManualClock clock;
    ManualTimerSource timer;
    std::shared_ptr<CountingHttpClient> http = std::make_shared<CountingHttpClient>();

    FetchRig() = default;
    FetchRig(const FetchRig&) = delete;
    FetchRig& operator=(const FetchRig&) = delete;
    ~FetchRig() {
        // Its idle connections would hold up the fake's stop.
        http.reset();
        fake.stop();
    }

    void serveJson(const char* path, int status, std::string body,
                   std::chrono::milliseconds delay) {
        fake.on("GET", path,
                testsupport::FakeResponse{
                    status, {{"Content-Type", "application/json"}}, std::move(body), delay});
    }
};

struct UpdateRig : FetchRig {
    std::unique_ptr<ForcedUpdateChecker> checker;

    // Handed to the checker's parts by make().
    std::function<void(std::function<void()>)> sendLaunchRequest;

    explicit UpdateRig(std::optional<std::string> build = "100",
                       int timeoutMs = ForcedUpdateChecker::defaultTransferTimeoutMs) {
        make(std::move(build), timeoutMs, releaseUrl());
    }

    [[nodiscard]] QUrl releaseUrl() const {
        return QUrl(QString::fromStdString(fake.baseURL()) + "download/mac/release.json");
    }

    // A fresh checker over the same settings.
    void make(std::optional<std::string> build, int timeoutMs, const QUrl& releaseUrl) {
        checker.reset();
        ForcedUpdateChecker::Parts parts;
        parts.http = http;
        parts.settings = &settings;
        parts.bundle = ForcedUpdateBundle::forSite(std::move(build), "1.4", "site.example");
        parts.bundle.releaseUrl = releaseUrl;
        parts.clock = &clock;
        parts.timer = &timer;
        parts.transferTimeoutMs = timeoutMs;
        parts.sendLaunchRequest = sendLaunchRequest;
        checker = std::make_unique<ForcedUpdateChecker>(std::move(parts));
    }

    ~UpdateRig() { checker.reset(); }

    void serve(int status, std::string body, std::chrono::milliseconds delay = {}) {
        serveJson(releasePath, status, std::move(body), delay);
    }

    void store(const std::string& bytes) {
        settings.setValue(ForcedUpdateChecker::settingsKey, QByteArray::fromStdString(bytes));
    }

    [[nodiscard]] std::optional<std::string> stored() const {
        const QVariant value = settings.value(ForcedUpdateChecker::settingsKey);
        if (!value.isValid()) return std::nullopt;
        return value.toByteArray().toStdString();
    }

    // Turns the event loop until the running fetch has been applied.
    [[nodiscard]] bool settle() {
        return QTest::qWaitFor([&] { return !checker->isChecking(); }, 10'000);
    }

    [[nodiscard]] int fetches() const {
        int count = 0;
        for (const auto& request : fake.requests())
            if (request.path == releasePath) ++count;
        return count;
    }
};

inline constexpr const char* feedPath = "/updates/feed.json";

// An update controller whose feed is the loopback fake's, with settings in a temporary folder, a
// manual clock and timer source and a recording URL opener.
struct UpdaterRig : FetchRig {
    RecordingUrlOpener urls;
    std::unique_ptr<UpdateController> controller;

    UpdaterRig() { make(QString::fromStdString(fake.baseURL()) + "updates/feed.json"); }

    // A fresh controller over the same settings; an empty feed means no updater.
    void make(const QString& feed, std::optional<std::string> build = "100") {
        controller.reset();
        UpdateController::Parts parts;
        parts.feed = feed;
        parts.notifier.http = http;
        parts.notifier.settings = &settings;
        parts.notifier.clock = &clock;
        parts.notifier.timer = &timer;
        parts.notifier.build = std::move(build);
        parts.notifier.version = "1.4";
        parts.notifier.downloadPage = QUrl("https://site.example/download");
        parts.notifier.loopbackHttp = true;
        parts.urls = &urls;
        controller = std::make_unique<UpdateController>(std::move(parts));
    }

    ~UpdaterRig() { controller.reset(); }

    void serve(int status, std::string body, std::chrono::milliseconds delay = {}) {
        serveJson(feedPath, status, std::move(body), delay);
    }

    [[nodiscard]] UpdateNotifier& notifier() const { return *controller->standard(); }

    // Turns the event loop until the running check has ended.
    [[nodiscard]] bool settle() {
        return QTest::qWaitFor([&] { return !notifier().isChecking(); }, 10'000);
    }

    [[nodiscard]] std::vector<std::string> paths() const {
        std::vector<std::string> result;
        for (const auto& request : fake.requests()) result.push_back(request.path);
        return result;
    }
};

}  // namespace marrowby::test
