#include "MarrowbyFeatures/RootView/ShellActions.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"

#include <QPointer>

namespace marrowby {

// TEMP: the model's isSignedIn, signIn, didSignIn and signOut are landing on main; until then
// these read and drive the account model directly.
bool isSignedIn(const AppModel& model) {
    return model.account() && model.account()->phase() == TesmiraAccountObject::Phase::signedIn;
}

void onSignedInChanged(AppModel& model, QObject* receiver, std::function<void()> changed) {
    if (!model.account()) return;
    QObject::connect(model.account(), &TesmiraAccountObject::phaseChanged, receiver,
                     std::move(changed));
}

void startSignIn(AppModel& model) {
    TesmiraAccountObject* account = model.account();
    if (!account) return;
    QPointer<AppModel> guard(&model);
    model.runner()->track(
        account->signIn(false).then(model.runner(), [guard](const Result<std::monostate>&) {
            if (!guard || !isSignedIn(*guard)) return;
            // TEMP: didSignIn() once it lands.
            guard->setLoginWall(std::nullopt);
            guard->syncNow().then(guard->runner(), [guard] {
                if (guard) guard->refreshValuation();
            });
        }));
}

void startSignOut(AppModel& model) {
    // TEMP: the model's signOut() once it lands.
    if (TesmiraAccountObject* account = model.account()) model.runner()->track(account->signOut());
}

void refreshPrices(AppModel& model) {
    QPointer<AppModel> guard(&model);
    TaskRunner* runner = model.runner();
    runner->track(model.syncNow().then(runner, [guard, runner] {
        if (!guard) return;
        runner->track(guard->refreshValuation().then(runner, [guard] {
            if (guard) guard->refreshServerState();
        }));
    }));
}

}  // namespace marrowby
