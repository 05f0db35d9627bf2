/*
 * Fetches the feed, compares its build with the running one and decides whether the user hears of
 * it. start(), the timer and the user's request all lead to check(), which runs one fetch at a
 * time; finish() turns the answer into a result and conclude() emits it. m_trigger remembers on
 * whose behalf the running check is made. The settings hold the time of the last good check and
 * the last announced build, so the daily limit and the once-per-build announcement survive a
 * restart.
 */
#include "MarrowbyFeatures/Updates/UpdateNotifier.h"

#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyCore/Updates/ForcedUpdate.h"
#include "MarrowbyCore/Updates/UpdateFeed.h"
#include "MarrowbyFeatures/Updates/SiteRequest.h"
#include "MarrowbyFeatures/Updates/UpdateTimerSource.h"

#include "MarrowbyCore/HTTP/HttpClient.h"

#include <QPointer>
#include <QSettings>

namespace marrowby {

namespace {

QDateTime toDateTime(std::chrono::system_clock::time_point time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Only an https page is opened from the feed; anything else falls back to the site's own page.
QUrl pageFor(const std::optional<std::string>& page, const QUrl& fallback) {
    if (!page) return fallback;
    const QUrl url(QString::fromStdString(*page), QUrl::StrictMode);
    // QUrl lowercases the scheme, so a feed that writes HTTPS passes too.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return fallback;
    return url;
}

}  // namespace

// The fetch reads m_parts.http, not the moved-from argument, so m_parts must stay declared before
// m_fetch.
UpdateNotifier::UpdateNotifier(Parts parts, QObject* parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_fetch(std::make_unique<SiteFetch>(m_parts.http)) {}

UpdateNotifier::~UpdateNotifier() {
    cancel();
}

std::optional<QString> UpdateNotifier::feedProblem(const QUrl& feed, bool loopbackHttp) {
    if (!feed.isValid() || feed.isRelative())
        return QStringLiteral("the update feed \"%1\" is not an absolute address")
            .arg(feed.toString());
    // QUrl::host() gives an IPv6 address without its brackets, hence the bare "::1".
    const bool loopback = feed.host() == QLatin1String("127.0.0.1") ||
                          feed.host() == QLatin1String("::1") ||
                          feed.host() == QLatin1String("localhost");
    const bool plainAllowed = loopbackHttp && loopback && feed.scheme() == QLatin1String("http");
    if (feed.scheme() != QLatin1String("https") && !plainAllowed)
        return QStringLiteral("the update feed \"%1\" is not an https address")
            .arg(feed.toString());
    if (feed.host().isEmpty())
        return QStringLiteral("the update feed \"%1\" names no host").arg(feed.toString());
    return std::nullopt;
}

std::optional<QString> UpdateNotifier::start() {
    // A repeated call returns the first verdict and neither checks again nor restarts the timer.
    if (m_started) return m_feedProblem;
    m_started = true;
    m_feedProblem = feedProblem(m_parts.feed, m_parts.loopbackHttp);
    if (m_feedProblem) return m_feedProblem;
    // Only when due, so frequent restarts don't each cause a fetch. With a last check 5 hours ago
    // this one is skipped, and the timer brings the next 24 hours from now.
    automaticCheck(true);
    if (m_parts.timer != nullptr) {
        // The timer source isn't owned here and may outlive the notifier, so the callback holds a
        // guarded pointer. It skips the due test on purpose: a check made at start and finished 2
        // seconds later would be 23:59:58 old at the first tick, and would be put off for another
        // whole day.
        m_parts.timer->start(automaticInterval, [self = QPointer<UpdateNotifier>(this)] {
            if (self) self->automaticCheck(false);
        });
    }
    return std::nullopt;
}

void UpdateNotifier::automaticCheck(bool onlyWhenDue) {
    // Read at each tick: switching the setting off silences the timer without stopping it, and
    // switching it on needs no restart.
    if (!automaticChecks()) return;
    if (onlyWhenDue) {
        const auto last = lastCheck();
        const QDateTime now = toDateTime(m_parts.clock->wallNow());
        if (last && last->msecsTo(now) < std::chrono::milliseconds(automaticInterval).count())
            return;
    }
    check(Trigger::automatic);
}

void UpdateNotifier::check(Trigger trigger) {
    if (m_fetch->isRunning()) {
        // The user waits for the answer that is already coming.
        if (trigger == Trigger::user) m_trigger = Trigger::user;
        return;
    }
    m_trigger = trigger;
    // Before start() nothing has judged the feed yet; afterwards its stored verdict holds.
    if (!m_started) m_feedProblem = feedProblem(m_parts.feed, m_parts.loopbackHttp);
    if (m_feedProblem) {
        // Concludes before check() returns, so callers must be ready for the signals by then.
        conclude({UpdateCheckResult::Kind::failed, {}, {}, {}, *m_feedProblem});
        return;
    }
    // A cancelled check's answer never comes here: it ends without a word.
    m_fetch->start(siteRequest(m_parts.feed, m_parts.transferTimeoutMs, m_parts.version),
                   [this](const SiteAnswer& answer) { finish(answer); });
}

void UpdateNotifier::cancel() {
    m_fetch->cancel();
}

bool UpdateNotifier::isChecking() const {
    return m_fetch->isRunning();
}

bool UpdateNotifier::isIdle() const {
    return m_fetch->isIdle();
}

void UpdateNotifier::finish(const SiteAnswer& answer) {
    // The kind defaults to failed, so the early exits below set only a reason.
    UpdateCheckResult result;
    switch (answer.kind) {
        case SiteAnswer::Kind::document:
            break;
        case SiteAnswer::Kind::otherStatus:
            result.reason = QStringLiteral("The site answered with status %1.").arg(answer.status);
            break;
        case SiteAnswer::Kind::tooLarge:
            result.reason = QStringLiteral("The update feed is too large.");
            break;
        case SiteAnswer::Kind::failed:
            // The transport's own words.
            result.reason = QString::fromStdString(answer.error);
            break;
        case SiteAnswer::Kind::cancelled:
            result.reason = QStringLiteral("The check was stopped.");
            break;
    }
    if (answer.kind != SiteAnswer::Kind::document) {
        conclude(std::move(result));
        return;
    }
    const auto entry = UpdateFeed::parse(answer.body);
    if (!entry) {
        result.reason = QStringLiteral("The update feed names no build.");
        conclude(std::move(result));
        return;
    }
    // Written only after the feed has parsed: a failed check leaves the old time, and the next
    // start tries again if that is due.
    m_parts.settings->setValue(lastCheckKey,
                               toDateTime(m_parts.clock->wallNow()).toMSecsSinceEpoch());
    m_parts.settings->sync();
    // Only a definite yes counts as newer. An unknown running build, or a comparison without an
    // answer, is reported as current.
    const bool newer =
        m_parts.build && ForcedUpdate::compare(*m_parts.build, entry->build) == std::optional(true);
    result.kind = newer ? UpdateCheckResult::Kind::newer : UpdateCheckResult::Kind::current;
    result.build = entry->build;
    result.version = entry->version;
    result.page = pageFor(entry->page, m_parts.downloadPage);
    conclude(std::move(result));
}

void UpdateNotifier::conclude(UpdateCheckResult result) {
    // Copied first, since a slot on checked may call check() and change m_trigger.
    const Trigger trigger = m_trigger;
    emit checked(result, trigger);
    const bool newer = result.kind == UpdateCheckResult::Kind::newer;
    if (trigger == Trigger::automatic) {
        // An automatic check speaks only for a build it has not announced yet.
        if (!newer || m_parts.settings->value(announcedKey).toString() ==
                          QString::fromStdString(result.build))
            return;
    }
    // A user's check records the build too, so a later automatic one doesn't repeat what they were
    // just told.
    if (newer) {
        m_parts.settings->setValue(announcedKey, QString::fromStdString(result.build));
        m_parts.settings->sync();
    }
    emit speak(result);
}

bool UpdateNotifier::automaticChecks() const {
    return m_parts.settings->value(automaticKey, true).toBool();
}

void UpdateNotifier::setAutomaticChecks(bool on) {
    m_parts.settings->setValue(automaticKey, on);
    m_parts.settings->sync();
}

std::optional<QDateTime> UpdateNotifier::lastCheck() const {
    const QVariant value = m_parts.settings->value(lastCheckKey);
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    // A missing or non-numeric entry counts as no check yet, which automaticCheck() treats as due.
    if (!value.isValid() || !ok) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

}  // namespace marrowby
