// Asks the service's site for the oldest build it still supports, keeps the last answer in the
// settings and says whether it blocks the running build. Lives on the GUI thread.
#pragma once

#include "MarrowbyCore/Updates/ForcedUpdate.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace marrowby {

class Clock;
class HttpClient;
class SiteFetch;
class UpdateTimerSource;
struct SiteAnswer;

// What the build knows about itself and where its site is.
struct ForcedUpdateBundle {
    std::optional<std::string> build;    // absent: never blocked
    std::optional<std::string> version;  // the short version
    QString siteHost;
    QUrl releaseUrl;
    QUrl downloadPageUrl;

    // https://<host><releasePath> and https://<host><downloadPath>.
    static ForcedUpdateBundle forSite(std::optional<std::string> build,
                                      std::optional<std::string> version, const QString& siteHost,
                                      const QString& releasePath = "/download/mac/release.json",
                                      const QString& downloadPath = "/download");
    // The same pages on another site (scheme, host and port of `site`).
    static ForcedUpdateBundle forSiteUrl(std::optional<std::string> build,
                                         std::optional<std::string> version, const QUrl& site,
                                         const QString& releasePath = "/download/mac/release.json",
                                         const QString& downloadPath = "/download");
};

class ForcedUpdateChecker final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* settingsKey = "TesmiraUpdateRequirement";
    static constexpr int defaultTransferTimeoutMs = 20000;

    struct Parts {
        std::shared_ptr<HttpClient> http;
        QSettings* settings = nullptr;
        ForcedUpdateBundle bundle;
        const Clock* clock = nullptr;
        UpdateTimerSource* timer = nullptr;
        int transferTimeoutMs = defaultTransferTimeoutMs;
        // When the launch check's request leaves: the entry holds it until the first window is
        // painted, so that the loading of the network stack, on a pool thread, does not compete
        // with the window. The check counts as running from start() on. Unset: at once.
        std::function<void(std::function<void()>)> sendLaunchRequest;
    };

    explicit ForcedUpdateChecker(Parts parts, QObject* parent = nullptr);
    ~ForcedUpdateChecker() override;

    // The process's checker, made by the entry; null before.
    static ForcedUpdateChecker* shared();
    static void setShared(ForcedUpdateChecker* checker);

    // Loads the stored copy, checks for the launch and starts the timer; later calls do nothing.
    void start();
    // Starts at most one fetch and returns at once.
    void check(ForcedUpdate::CheckReason reason);

    [[nodiscard]] const std::optional<UpdateRequirement>& requirement() const {
        return m_requirement;
    }
    [[nodiscard]] std::optional<UpdateRequirement> blockingRequirement() const;
    [[nodiscard]] bool isChecking() const { return m_checking; }
    [[nodiscard]] std::optional<ForcedUpdate::TimePoint> lastAttempt() const {
        return m_lastAttempt;
    }
    [[nodiscard]] const ForcedUpdateBundle& bundle() const { return m_parts.bundle; }

signals:
    // Only when the requirement really changed.
    void requirementChanged();
    // After each fetch's outcome is applied.
    void checkFinished();

private:
    std::optional<UpdateRequirement> loadStored() const;
    void setRequirement(std::optional<UpdateRequirement> requirement);
    void send();
    void finish(const SiteAnswer& answer);

    Parts m_parts;
    std::unique_ptr<SiteFetch> m_fetch;
    std::optional<UpdateRequirement> m_requirement;
    std::optional<ForcedUpdate::TimePoint> m_lastAttempt;
    bool m_checking = false;
    bool m_started = false;
};

}  // namespace marrowby
