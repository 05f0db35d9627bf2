/*
 * Fetches the release document from the site, turns it into a requirement and keeps that in the
 * settings, so a known block outlasts a restart or a failed fetch. A check passes the throttle,
 * goes out through send() and comes back to finish(), which stores or clears the copy and hands
 * the result to setRequirement(), where changes are signalled. m_checking covers that whole path,
 * the wait for a held launch request included, and turns further checks away meanwhile.
 */
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"

#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/Updates/SiteRequest.h"
#include "MarrowbyFeatures/Updates/UpdateTimerSource.h"

#include "MarrowbyCore/HTTP/HttpClient.h"

#include <QPointer>
#include <QSettings>

#include <exception>

namespace marrowby {

namespace {
ForcedUpdateChecker* g_shared = nullptr;
}

ForcedUpdateBundle ForcedUpdateBundle::forSite(std::optional<std::string> build,
                                               std::optional<std::string> version,
                                               const QString& siteHost, const QString& releasePath,
                                               const QString& downloadPath) {
    QUrl site;
    site.setScheme("https");
    site.setHost(siteHost);
    return forSiteUrl(std::move(build), std::move(version), site, releasePath, downloadPath);
}

ForcedUpdateBundle ForcedUpdateBundle::forSiteUrl(std::optional<std::string> build,
                                                  std::optional<std::string> version,
                                                  const QUrl& site, const QString& releasePath,
                                                  const QString& downloadPath) {
    ForcedUpdateBundle bundle;
    bundle.build = std::move(build);
    bundle.version = std::move(version);
    bundle.siteHost = site.host();
    // Copying the whole URL keeps the scheme and port; setPath() then swaps the path alone.
    bundle.releaseUrl = site;
    bundle.releaseUrl.setPath(releasePath);
    bundle.downloadPageUrl = site;
    bundle.downloadPageUrl.setPath(downloadPath);
    return bundle;
}

ForcedUpdateChecker::ForcedUpdateChecker(Parts parts, QObject* parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_fetch(std::make_unique<SiteFetch>(m_parts.http)) {}

ForcedUpdateChecker::~ForcedUpdateChecker() {
    // Another checker may have been registered since, and its pointer has to survive this one's
    // end.
    if (g_shared == this) g_shared = nullptr;
}

ForcedUpdateChecker* ForcedUpdateChecker::shared() {
    return g_shared;
}

void ForcedUpdateChecker::setShared(ForcedUpdateChecker* checker) {
    g_shared = checker;
}

void ForcedUpdateChecker::start() {
    if (m_started) return;
    m_started = true;
    // Applied before the request leaves, so a block known from the last run holds without waiting
    // for the network.
    setRequirement(loadStored());
    check(ForcedUpdate::CheckReason::launch);
    if (m_parts.timer != nullptr) {
        // Holds the checker weakly: the source may outlive it.
        m_parts.timer->start(ForcedUpdate::recheckInterval,
                             [self = QPointer<ForcedUpdateChecker>(this)] {
                                 if (self) self->check(ForcedUpdate::CheckReason::timer);
                             });
    }
}

void ForcedUpdateChecker::check(ForcedUpdate::CheckReason reason) {
    const auto now = m_parts.clock->wallNow();
    // Dropped, not queued, whatever the reason.
    if (m_checking) return;
    if (!ForcedUpdate::shouldCheck(reason, m_lastAttempt, now)) return;
    m_checking = true;
    // Set at the start, so failed fetches count for the throttle too.
    m_lastAttempt = now;

    // Whoever takes the callback has to run it in the end: m_checking is already true and only
    // finish() clears it.
    if (reason == ForcedUpdate::CheckReason::launch && m_parts.sendLaunchRequest) {
        m_parts.sendLaunchRequest([self = QPointer<ForcedUpdateChecker>(this)] {
            if (self) self->send();
        });
        return;
    }
    send();
}

void ForcedUpdateChecker::send() {
    // A plain `this` is enough here: m_fetch belongs to the checker and delivers nothing once
    // destroyed. The held launch callback has no such owner, hence its weak pointer.
    m_fetch->start(
        siteRequest(m_parts.bundle.releaseUrl, m_parts.transferTimeoutMs, m_parts.bundle.version),
        [this](const SiteAnswer& answer) { finish(answer); });
}

void ForcedUpdateChecker::finish(const SiteAnswer& answer) {
    ForcedUpdate::FetchOutcome outcome = ForcedUpdate::FetchOutcome::failed();
    if (answer.kind == SiteAnswer::Kind::document) outcome = UpdateRequirement::parse(answer.body);

    if (outcome.kind == ForcedUpdate::FetchOutcome::Kind::fetched) {
        // A fetched answer without a requirement means that the site sets no minimum now, so the
        // stored copy goes too and the block lifts. That differs from a failed fetch, which says
        // nothing about the minimum.
        if (outcome.requirement) {
            const std::string bytes = outcome.requirement->encode();
            m_parts.settings->setValue(
                settingsKey, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        } else {
            m_parts.settings->remove(settingsKey);
        }
        m_parts.settings->sync();
        setRequirement(outcome.requirement);
    } else {
        // Without a usable answer the stored copy stays in force, so going offline does not lift a
        // block.
        setRequirement(loadStored());
    }
    // Cleared before the signal, so a listener of checkFinished() can start another check; during
    // requirementChanged() a check is still dropped.
    m_checking = false;
    emit checkFinished();
}

std::optional<UpdateRequirement> ForcedUpdateChecker::loadStored() const {
    const QVariant stored = m_parts.settings->value(settingsKey);
    if (!stored.isValid()) return std::nullopt;
    const QByteArray bytes = stored.toByteArray();
    try {
        return UpdateRequirement::decode(std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception&) {
        // Bad data reads as none but stays stored until the next answer.
        return std::nullopt;
    }
}

void ForcedUpdateChecker::setRequirement(std::optional<UpdateRequirement> requirement) {
    // An equal answer stays silent; otherwise each recheck would make the gates replace their open
    // sheets.
    if (requirement == m_requirement) return;
    m_requirement = std::move(requirement);
    emit requirementChanged();
}

std::optional<UpdateRequirement> ForcedUpdateChecker::blockingRequirement() const {
    return ForcedUpdate::status(m_parts.bundle.build, m_requirement).required;
}

}  // namespace marrowby
