/*
 * Carries out the launch steps in a fixed order and turns a store that cannot be opened into a
 * decision by the user. makeModelAsking() tries to build the model; a StoreUnavailable exception
 * goes to `ask`, and the answer to recoverStore(), which does any file work and says how to go on.
 * The result either ends the loop without a model or leads to another attempt. runStartup() treats
 * a missing model as the end of the launch.
 */
#include "MarrowbyFeatures/RootView/Startup.h"

#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"

#include <QTimer>

namespace marrowby {

std::unique_ptr<AppModel> runStartup(const StartupSteps& steps) {
    steps.startTelemetry();
    steps.registerFonts();
    steps.installStyle();
    std::unique_ptr<AppModel> model = steps.makeModel();
    if (!model) return model;
    if (model->account()) steps.installBrowserSignIn(*model);
    steps.startUpdater();
    steps.startForcedUpdateCheck();
    steps.openFirstWindow(*model);
    // The timer keeps its own copy of the function, so `steps` need not outlive this call.
    QTimer::singleShot(0, steps.checkAppLocation);
    return model;
}

StoreRecovery recoverStore(const StoreUnavailable& problem, StoreProblemWindow::Choice choice,
                           Date now, const StoreProblemNotice& notice) {
    switch (choice) {
        case StoreProblemWindow::Choice::quit:
            return StoreRecovery::quit;
        case StoreProblemWindow::Choice::tryAgain:
            return StoreRecovery::openAgain;
        // Shared by both ways on: the cause checked below decides between a new collection and a
        // temporary one.
        case StoreProblemWindow::Choice::startNew:
            break;
    }
    // Only a damaged file is moved: a locked, full or refused one is still the collection.
    if (problem.temporary() || problem.error().cause() != StoreError::Cause::damaged ||
        problem.path().empty()) {
        return StoreRecovery::temporary;
    }
    // Once the files are moved, opening the same place again finds no damaged file there and can
    // begin a new collection.
    try {
        (void)LocalStore::setAside(problem.path(), now);
        return StoreRecovery::openAgain;
    } catch (const LocalStore::SplitStore& split) {
        notice(QStringLiteral("Tesmira could not move your collection's files aside, nor put "
                              "them all back: %1. Nothing was opened. Put the file and the files "
                              "ending in -wal and -shm back under one name before you start "
                              "Tesmira again.")
                   .arg(QString::fromStdString(split.error().message())));
        return StoreRecovery::quit;
    } catch (const StoreError&) {
        // The folder will not let it go: this run goes on without saving.
        return StoreRecovery::temporary;
    }
}

std::unique_ptr<AppModel> makeModelAsking(AppEnvironment::Dependencies deps,
                                          const StoreProblemAnswer& ask, Date now,
                                          const StoreProblemNotice& notice) {
    for (;;) {
        try {
            return AppEnvironment::makeModel(deps);
        } catch (const StoreUnavailable& problem) {
            switch (recoverStore(problem, ask(problem), now, notice)) {
                case StoreRecovery::quit:
                    return nullptr;
                case StoreRecovery::openAgain:
                    // Leaves the switch, not the loop, so the model is built again with the same
                    // settings.
                    break;
                case StoreRecovery::temporary:
                    // `deps` is this function's own copy: the flag stays set for later attempts
                    // and does not reach the caller. Should the next attempt fail too, the user is
                    // asked again.
                    deps.temporaryStoreChosen = true;
                    break;
            }
        }
    }
}

}  // namespace marrowby
