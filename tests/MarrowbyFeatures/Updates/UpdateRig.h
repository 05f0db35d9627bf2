// A checker against the loopback fake, with settings in a temporary folder, a manual clock and a
// manual timer source.
#pragma once

#include "FakeService.h"
#include "ManualClock.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"
#include "MarrowbyFeatures/Updates/UpdateTimerSource.h"
#include "TempDir.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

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

struct UpdateRig {
    // Declared first so the clients go before it.
    testsupport::FakeService fake;
    testsupport::TempDir dir;
    QSettings settings{QString::fromStdString((dir / "settings.ini").string()),
                       QSettings::IniFormat};
    testsupport::ManualClock clock;
    ManualTimerSource timer;
    std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<ForcedUpdateChecker> checker;

    explicit UpdateRig(std::optional<std::string> build = "100",
                       int timeoutMs = ForcedUpdateChecker::defaultTransferTimeoutMs) {
        make(std::move(build), timeoutMs,
             QUrl(QString::fromStdString(fake.baseURL()) + "download/mac/release.json"));
    }

    // A fresh checker over the same settings.
    void make(std::optional<std::string> build, int timeoutMs, const QUrl& releaseUrl) {
        checker.reset();
        ForcedUpdateChecker::Parts parts;
        parts.network = network.get();
        parts.settings = &settings;
        parts.bundle = ForcedUpdateBundle::forSite(std::move(build), "1.4", "site.example");
        parts.bundle.releaseUrl = releaseUrl;
        parts.clock = &clock;
        parts.timer = &timer;
        parts.transferTimeoutMs = timeoutMs;
        checker = std::make_unique<ForcedUpdateChecker>(std::move(parts));
    }

    ~UpdateRig() {
        checker.reset();
        network.reset();
        fake.stop();
    }

    void serve(int status, std::string body, std::chrono::milliseconds delay = {}) {
        fake.on("GET", releasePath,
                testsupport::FakeResponse{
                    status, {{"Content-Type", "application/json"}}, std::move(body), delay});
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

}  // namespace marrowby::test
