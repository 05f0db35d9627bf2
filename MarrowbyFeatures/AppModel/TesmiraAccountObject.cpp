/*
 * Mirrors a thread-shared account into a snapshot owned by the GUI thread, and sends the account's
 * blocking operations to the task runner. A change on any thread posts a reload, which compares
 * the fresh snapshot with the held one and signals the differences. The operations do not touch
 * the snapshot themselves; their effects arrive through the same listener.
 */
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"

#include <QMetaObject>
#include <QPointer>

namespace marrowby {

TesmiraAccountObject::TesmiraAccountObject(std::shared_ptr<TesmiraAccount> account,
                                           TaskRunner* runner, QObject* parent)
    : QObject(parent),
      m_account(std::move(account)),
      m_runner(runner),
      m_snapshot(m_account->snapshot()) {
    QPointer<TesmiraAccountObject> self(this);
    m_listener = m_account->addChangeListener([self](TesmiraAccount::Field) {
        // Any thread: the copy is taken on the GUI thread, in the order changes were posted.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->reload();
            },
            Qt::QueuedConnection);
    });
}

TesmiraAccountObject::~TesmiraAccountObject() {
    m_account->removeChangeListener(m_listener);
}

// Several posted changes can collapse into one: the first reload picks up all that has happened so
// far, and the next finds nothing different and stays silent. A field that changed and went back
// in between gives no signal.
void TesmiraAccountObject::reload() {
    TesmiraAccount::Snapshot next = m_account->snapshot();
    const bool config = !(next.config == m_snapshot.config);
    const bool phase = next.phase != m_snapshot.phase;
    const bool profile = next.profile != m_snapshot.profile;
    const bool lastError = next.lastError != m_snapshot.lastError;
    const bool lastSignInFailure = next.lastSignInFailure != m_snapshot.lastSignInFailure;
    // Stored after every comparison and before the first signal, so a slot on configChanged() that
    // also reads phase() already gets the new phase.
    m_snapshot = std::move(next);
    if (config) emit configChanged();
    if (phase) emit phaseChanged();
    if (profile) emit profileChanged();
    if (lastError) emit lastErrorChanged();
    if (lastSignInFailure) emit lastSignInFailureChanged();
}

QFuture<Result<std::monostate>> TesmiraAccountObject::restore(bool refresh) {
    // The lambda holds its own shared_ptr, so the core account outlives a queued or running call
    // even if this object goes first. No stop source is passed, so only the runner's shutdown
    // stops the call; an exception comes back as the Result's failure.
    return m_runner->run(
        [account = m_account, refresh](std::stop_token stop) { account->restore(refresh, stop); });
}

QFuture<Result<std::monostate>> TesmiraAccountObject::refresh() {
    return m_runner->run([account = m_account](std::stop_token stop) { account->refresh(stop); });
}

QFuture<Result<std::monostate>> TesmiraAccountObject::signIn(bool signup) {
    return m_runner->run(
        [account = m_account, signup](std::stop_token stop) { account->signIn(signup, stop); });
}

QFuture<Result<std::monostate>> TesmiraAccountObject::signOut() {
    return m_runner->run([account = m_account](std::stop_token stop) { account->signOut(stop); });
}

QFuture<Result<std::monostate>> TesmiraAccountObject::signOutEverywhere() {
    return m_runner->run(
        [account = m_account](std::stop_token stop) { account->signOutEverywhere(stop); });
}

QFuture<Result<std::monostate>> TesmiraAccountObject::deleteAccount() {
    return m_runner->run(
        [account = m_account](std::stop_token stop) { account->deleteAccount(stop); });
}

}  // namespace marrowby
