// Tells the user when the feed names a newer build. It reads the feed, compares and offers the
// download page; it never downloads, installs or runs anything.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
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

// What one check found.
struct UpdateCheckResult {
    enum class Kind { newer, current, failed };

    Kind kind = Kind::failed;
    std::string build;                   // the feed's build, for newer and current
    std::optional<std::string> version;  // the feed's version, when it names a valid one
    QUrl page;                           // where "Open Download Page" goes
    QString reason;                      // for failed

    bool operator==(const UpdateCheckResult&) const = default;
};

class UpdateNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* automaticKey = "Updates/automatic";
    static constexpr const char* lastCheckKey = "Updates/lastCheck";
    static constexpr const char* announcedKey = "Updates/announcedBuild";
    static constexpr std::chrono::hours automaticInterval{24};
    static constexpr int defaultTransferTimeoutMs = 20000;

    enum class Trigger { user, automatic };

    struct Parts {
        std::shared_ptr<HttpClient> http;
        QSettings* settings = nullptr;
        const Clock* clock = nullptr;
        UpdateTimerSource* timer = nullptr;  // no periodic checks when null
        QUrl feed;
        std::optional<std::string> build;    // the running build
        std::optional<std::string> version;  // the running short version
        QUrl downloadPage;                   // used when the feed names no https page
        int transferTimeoutMs = defaultTransferTimeoutMs;
        // Lets a test's loopback feed be plain http; the build's feed never is.
        bool loopbackHttp = false;
    };

    explicit UpdateNotifier(Parts parts, QObject* parent = nullptr);
    ~UpdateNotifier() override;

    // Why a feed address cannot be used; absent for an absolute https URL (or, when allowed,
    // plain http to this machine's loopback).
    [[nodiscard]] static std::optional<QString> feedProblem(const QUrl& feed,
                                                            bool loopbackHttp = false);

    // Starts the automatic checks; returns the reason when the feed cannot be used, and then
    // every check fails with it.
    std::optional<QString> start();
    // A check while one runs is dropped; a user's check takes over a running automatic one.
    void check(Trigger trigger);
    // Drops the running check; nothing is said about it.
    void cancel();

    [[nodiscard]] bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    // When the last check that reached the feed ended.
    [[nodiscard]] std::optional<QDateTime> lastCheck() const;
    [[nodiscard]] bool isChecking() const;
    // No fetch is out, a cancelled one included: nothing of an earlier check can come any more.
    [[nodiscard]] bool isIdle() const;

signals:
    // Every check's outcome.
    void checked(const UpdateCheckResult& result, Trigger trigger);
    // What the user is told: every outcome of their own check, and a newer build an automatic
    // check has not announced before.
    void speak(const UpdateCheckResult& result);

private:
    void finish(const SiteAnswer& answer);
    void conclude(UpdateCheckResult result);
    void automaticCheck(bool onlyWhenDue);

    Parts m_parts;
    std::optional<QString> m_feedProblem;
    std::unique_ptr<SiteFetch> m_fetch;  // the running check
    Trigger m_trigger = Trigger::automatic;
    bool m_started = false;
};

}  // namespace marrowby
