// Price alerts, the sign-in state, login walls and what the server tells every client.
#include "MarrowbyFeatures/AppModel/AppModel.h"

#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/ModelSupport.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"

#include <QPointer>

#include <algorithm>

namespace marrowby {

// MARK: Price alerts

void AppModel::setAlerts(std::vector<PriceAlert> alerts) {
    // An equal list stops here, so a reload that brings the same alerts emits nothing and rebuilds
    // nothing.
    if (m_alerts == alerts) return;
    m_alerts = std::move(alerts);
    // The index holds positions in m_alerts, so it has to be rebuilt whenever the list changes
    // order or length. Alerts for printings 7, 9 and 7 give 7 -> {0, 2} and 9 -> {1}.
    m_alertsByPrinting.clear();
    for (std::size_t i = 0; i < m_alerts.size(); ++i) {
        m_alertsByPrinting[m_alerts[i].printingId].push_back(i);
    }
    emit alertsChanged();
}

// The epoch goes up even when the list is already empty and setAlerts has nothing to do, because a
// request may still be under way.
void AppModel::clearAlertsForSignOut() {
    // Answers of calls made for the previous account must not bring its alerts back.
    ++m_alertsEpoch;
    setAlerts({});
}

// Hands out copies in list order, which stay valid after the next setAlerts; a printing without
// alerts gives an empty vector.
std::vector<PriceAlert> AppModel::alerts(std::int64_t printingId) const {
    std::vector<PriceAlert> out;
    const auto it = m_alertsByPrinting.find(printingId);
    if (it == m_alertsByPrinting.end()) return out;
    for (std::size_t index : it->second) out.push_back(m_alerts[index]);
    return out;
}

// Signed out, this makes no request: the list is emptied and counts as loaded. Signed in, a failed
// fetch keeps the alerts already held and records the failure beside them.
QFuture<void> AppModel::loadAlerts() {
    if (!isSignedIn()) {
        clearAlertsForSignOut();
        assign(m_alertsLoaded, true, &AppModel::alertsLoadedChanged);
        return model::finished();
    }
    QPointer<AppModel> self(this);
    // Taken before the request starts and compared when the answer arrives. If it is 3 here and a
    // sign-out raises it to 4, the fetched list is dropped.
    const std::uint64_t epoch = m_alertsEpoch;
    auto fetched =
        m_runner->run([api = m_api](std::stop_token stop) { return api->fetchAlerts(stop); });
    return m_runner->later(fetched, [self, epoch](Result<std::vector<PriceAlert>> result) {
        if (!self) return;
        AppModel& model = *self;
        if (result.ok()) {
            if (epoch == model.m_alertsEpoch) model.setAlerts(std::move(result).value());
            model.assign(model.m_alertsFailure, std::optional<LoadFailure>(),
                         &AppModel::alertsFailureChanged);
        } else {
            model.assign(model.m_alertsFailure,
                         std::optional<LoadFailure>(
                             LoadFailure::from(result.failure().error(), model.steadyNow())),
                         &AppModel::alertsFailureChanged);
        }
        // Set after a failure too: it says that an attempt has ended, not that it succeeded.
        model.assign(model.m_alertsLoaded, true, &AppModel::alertsLoadedChanged);
    });
}

// A failure goes back to the caller and raises no toast here, unlike setAlert and deleteAlert,
// which report through warnAlertFailed. Once the server has made the alert the result is success,
// even if the model is gone by then.
QFuture<Result<std::monostate>> AppModel::createAlert(const PriceAlertInput& input,
                                                      const std::string& title) {
    QPointer<AppModel> self(this);
    const std::uint64_t epoch = m_alertsEpoch;
    auto created = m_runner->run(
        [api = m_api, input](std::stop_token stop) { return api->createAlert(input, stop); });
    return m_runner->later(
        created, [self, epoch, title](Result<PriceAlert> result) -> Result<std::monostate> {
            if (!result.ok()) return result.failure();
            if (self) {
                if (epoch == self->m_alertsEpoch) {
                    // Edit a copy, not m_alerts itself: setAlerts compares its argument with
                    // m_alerts, and a list changed in place would look equal, skipping both the
                    // index rebuild and the signal.
                    std::vector<PriceAlert> alerts = self->m_alerts;
                    alerts.insert(alerts.begin(), std::move(result).value());
                    self->setAlerts(std::move(alerts));
                }
                self->m_toasts->show(model::qs("Alert set for " + title));
            }
            return std::monostate{};
        });
}

// The list is not touched until the server answers; the alert it returns then replaces the held
// one whole, so a failed call leaves nothing to roll back.
QFuture<void> AppModel::setAlert(const PriceAlert& alert, bool active) {
    QPointer<AppModel> self(this);
    const std::uint64_t epoch = m_alertsEpoch;
    auto updated = m_runner->run([api = m_api, id = alert.id, active](std::stop_token stop) {
        return api->updateAlert(id, active, std::nullopt, std::nullopt, std::nullopt, stop);
    });
    return m_runner->later(updated, [self, epoch](Result<PriceAlert> result) {
        if (!self) return;
        if (!result.ok()) return self->warnAlertFailed(result.failure());
        if (epoch != self->m_alertsEpoch) return;
        std::vector<PriceAlert> alerts = self->m_alerts;
        // Searched by id in the list as it is now, since alerts may have been added or removed
        // while the call ran and an earlier position might no longer fit.
        const auto it = std::find_if(alerts.begin(), alerts.end(), [&](const PriceAlert& a) {
            return a.id == result.value().id;
        });
        // An alert that left the list in the meantime is not put back.
        if (it == alerts.end()) return;
        *it = std::move(result).value();
        self->setAlerts(std::move(alerts));
    });
}

QFuture<void> AppModel::deleteAlert(const PriceAlert& alert) {
    QPointer<AppModel> self(this);
    const std::uint64_t epoch = m_alertsEpoch;
    auto deleted = m_runner->run(
        [api = m_api, id = alert.id](std::stop_token stop) { api->deleteAlert(id, stop); });
    // The whole alert is captured by value because its id and card name are needed after the
    // caller's reference may have ended.
    return m_runner->later(deleted, [self, epoch, alert](Result<std::monostate> result) {
        if (!self) return;
        if (!result.ok()) return self->warnAlertFailed(result.failure());
        if (epoch == self->m_alertsEpoch) {
            std::vector<PriceAlert> alerts = self->m_alerts;
            // If a reload already dropped the alert, nothing is erased and setAlerts sees an equal
            // list.
            std::erase_if(alerts, [&](const PriceAlert& a) { return a.id == alert.id; });
            self->setAlerts(std::move(alerts));
        }
        self->m_toasts->show(
            model::qs("Deleted the alert for " + alert.cardName.value_or("the card")));
    });
}

void AppModel::warnAlertFailed(const Failure& failure) {
    m_toasts->show(model::qs(LoadFailure::from(failure.error(), steadyNow()).message()), true);
}

// MARK: Account

bool AppModel::isSignedIn() const {
    // The account decides alone when there is one; the sync engine's credentials count only
    // without it.
    if (m_account) return m_account->phase() == TesmiraAccount::Phase::signedIn;
    if (m_sync) return m_sync->credentials()->isSignedIn();
    return false;
}

QFuture<void> AppModel::signIn(bool createAccount) {
    if (!m_account) return model::finished();
    QPointer<AppModel> self(this);
    // The result is ignored on purpose: success is judged by the account's phase, so an attempt
    // that ends in any other phase changes nothing here.
    return m_runner->later(m_account->signIn(createAccount), [self](Result<std::monostate>) {
        if (!self) return;
        // The copy of the phase follows a queued re-read; ask the account itself.
        self->m_account->reload();
        if (self->m_account->phase() == TesmiraAccount::Phase::signedIn) self->didSignIn();
    });
}

void AppModel::didSignIn() {
    setLoginWall(std::nullopt);
    setAccountTier("user");
    startFollowUp(FollowUp::syncThenRevalue);
}

// Each way of signing out ends in the same clean-up, which waits for the reset to finish. The
// handlers don't look at the result, so a reset that reports failure still clears the tier, sync
// status and alerts.
QFuture<void> AppModel::signOut() {
    QPointer<AppModel> self(this);
    QFuture<void> reset;
    if (m_account) {
        reset = m_runner->later(m_account->signOut(), [self](Result<std::monostate>) {
            if (self) self->forgetSyncCursor();
        });
    } else if (m_sync) {
        reset = m_runner->later(
            m_runner->run([sync = m_sync](std::stop_token stop) { sync->signOut(stop); }),
            [](Result<std::monostate>) {});
    } else {
        reset = model::finished();
    }
    QFuture<void> done = m_runner->later(reset, [self] {
        if (!self) return;
        self->setAccountTier(std::nullopt);
        self->setSyncStatus(std::nullopt);
        self->clearAlertsForSignOut();
    });
    m_runner->track(done);
    return done;
}

void AppModel::present(const LoginWall& wall) {
    noteCall("present");
    // A wall already showing wins; the later one is dropped, not queued.
    if (m_loginWall) return;
    // With a wall accepted at 10.0 s, one at 12.0 s is still dropped and one at 12.1 s can pass.
    const SteadyTime now = steadyNow();
    // More than two seconds since the last accepted wall; none accepted yet counts as long ago.
    if (m_lastWallAt && now - *m_lastWallAt <= std::chrono::seconds(2)) return;
    // Stamped for accepted walls only, so a stream of dropped ones cannot stretch the quiet
    // period.
    assign(m_lastWallAt, std::optional<SteadyTime>(now), &AppModel::lastWallAtChanged);
    setLoginWall(wall);
    Telemetry::log(TelemetryEvent::signInWallShown("account", wall.kind));
    startFollowUp(FollowUp::serverState);
    assign(m_autoBrowse, std::vector<std::int64_t>{}, &AppModel::autoBrowseChanged);
}

QFuture<void> AppModel::refreshServerState() {
    noteCall("refreshServerState");
    QPointer<AppModel> self(this);
    struct ServerState {
        std::optional<SignInOptions> options;
        std::vector<CurrencyInfo> currencies;
    };
    // Either fetch may fail alone; whatever arrived is applied.
    return m_runner
        ->later(m_runner->run([api = m_api](std::stop_token stop) {
            // Both members start empty and stay so if their fetch throws, which is how the handler
            // tells what arrived.
            ServerState state;
            (void)model::attempt([&] { state.options = api->fetchSignInOptions(stop); });
            (void)model::attempt([&] { state.currencies = api->fetchCurrencies(stop); });
            return state;
        }),
                [self](Result<ServerState> result) -> QFuture<void> {
                    if (!self || !result.ok()) return model::finished();
                    ServerState& state = result.value();
                    if (state.options) {
                        self->assign(self->m_signInOptions, std::move(state.options),
                                     &AppModel::signInOptionsChanged);
                    }
                    // An empty list is taken as no answer, so the currencies known before stay in
                    // place.
                    if (state.currencies.empty()) return model::finished();
                    std::vector<std::string> codes;
                    codes.reserve(state.currencies.size());
                    for (const CurrencyInfo& info : state.currencies) codes.push_back(info.code);
                    self->assign(self->m_supportedCurrencies, std::move(codes),
                                 &AppModel::supportedCurrenciesChanged);
                    // Must follow the assignment above, as it resolves against the list just
                    // stored.
                    std::string resolved = Currencies::resolve(self->m_currency, self->m_market,
                                                               self->m_supportedCurrencies);
                    if (resolved == self->m_currency) return model::finished();
                    self->setCurrency(std::move(resolved));
                    // Returned so that the unwrapped future, and whoever waits on it, finishes
                    // only after the revaluation.
                    return self->refreshValuation();
                })
        .unwrap();
}

QFuture<void> AppModel::refreshAccountInfo() {
    noteCall("refreshAccountInfo");
    QPointer<AppModel> self(this);
    // The tier waits for the whole server refresh, including a revaluation it may start.
    return m_runner->later(refreshServerState(), [self] {
        if (!self || !self->m_sync) return;
        // This can set the tier but does not clear it; signOut does that.
        if (self->m_sync->credentials()->isSignedIn()) self->setAccountTier("user");
    });
}

}  // namespace marrowby
