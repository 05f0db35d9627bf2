/*
 * Starts sign-in, sign-out and refresh work on the model and hands it to the model's task runner,
 * so callers return without waiting.
 */
#include "MarrowbyFeatures/RootView/ShellActions.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QPointer>

namespace marrowby {

bool isSignedIn(const AppModel& model) {
    return model.isSignedIn();
}

// Making the receiver the connection's context lets Qt drop the callback when the receiver is
// destroyed.
void onSignedInChanged(AppModel& model, QObject* receiver, std::function<void()> changed) {
    QObject::connect(&model, &AppModel::isSignedInChanged, receiver, std::move(changed));
}

void startSignIn(AppModel& model) {
    // The model calls didSignIn itself when the account is then signed in.
    model.runner()->track(model.signIn(false));
}

void startSignOut(AppModel& model) {
    model.runner()->track(model.signOut());
}

void refreshPrices(AppModel& model) {
    QPointer<AppModel> guard(&model);
    TaskRunner* runner = model.runner();
    // Each step starts from the callback of the one before. The guard is tested first because the
    // model may be destroyed while a step is running.
    runner->track(runner->later(model.syncNow(), [guard, runner] {
        if (!guard) return;
        runner->track(runner->later(guard->refreshValuation(), [guard] {
            if (guard) guard->refreshServerState();
        }));
    }));
}

}  // namespace marrowby
