// The account model as the GUI thread sees it: copies of the core account's tracked fields,
// each with a signal told only of a real change, and its blocking operations run on the task
// runner. The core account notifies on whatever thread changed it; the copies are re-read from
// its snapshot on the GUI thread.
#pragma once

#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace marrowby {

class TesmiraAccountObject final : public QObject {
    Q_OBJECT
public:
    using Phase = TesmiraAccount::Phase;

    TesmiraAccountObject(std::shared_ptr<TesmiraAccount> account, TaskRunner* runner,
                         QObject* parent = nullptr);
    // Removes the core listener: after this returns, no change call is running or to come.
    ~TesmiraAccountObject() override;

    [[nodiscard]] const std::shared_ptr<TesmiraAccount>& core() const { return m_account; }

    [[nodiscard]] const AccountsConfig& config() const { return m_snapshot.config; }
    [[nodiscard]] Phase phase() const { return m_snapshot.phase; }
    [[nodiscard]] const std::optional<AccountProfile>& profile() const {
        return m_snapshot.profile;
    }
    [[nodiscard]] const std::optional<std::string>& lastError() const {
        return m_snapshot.lastError;
    }
    [[nodiscard]] const std::optional<AccountError>& lastSignInFailure() const {
        return m_snapshot.lastSignInFailure;
    }

    // The core operations on the pool; the copies follow through the change signals.
    QFuture<Result<std::monostate>> restore(bool refresh);
    QFuture<Result<std::monostate>> refresh();
    QFuture<Result<std::monostate>> signIn(bool signup);
    QFuture<Result<std::monostate>> signOut();
    // These two fail with AccountError.
    QFuture<Result<std::monostate>> signOutEverywhere();
    QFuture<Result<std::monostate>> deleteAccount();

    // Re-reads the core account's fields now (the queued re-read does the same later).
    void reload();

signals:
    void configChanged();
    void phaseChanged();
    void profileChanged();
    void lastErrorChanged();
    void lastSignInFailureChanged();

private:
    std::shared_ptr<TesmiraAccount> m_account;
    TaskRunner* m_runner;
    TesmiraAccount::Snapshot m_snapshot;
    TesmiraAccount::ListenerId m_listener = 0;
};

}  // namespace marrowby
