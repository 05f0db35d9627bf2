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
    QTimer::singleShot(0, steps.checkAppLocation);
    return model;
}

std::unique_ptr<AppModel> makeModelAsking(AppEnvironment::Dependencies deps,
                                          const StoreProblemAnswer& ask, Date now) {
    for (;;) {
        try {
            return AppEnvironment::makeModel(deps);
        } catch (const StoreUnavailable& problem) {
            switch (ask(problem)) {
                case StoreProblemWindow::Choice::quit:
                    return nullptr;
                case StoreProblemWindow::Choice::tryAgain:
                    break;
                case StoreProblemWindow::Choice::startNew:
                    if (problem.error().cause() == StoreError::Cause::damaged &&
                        !problem.path().empty()) {
                        try {
                            (void)LocalStore::setAside(problem.path(), now);
                            break;
                        } catch (const StoreError&) {
                            // The folder will not let it go: this run goes on without saving.
                        }
                    }
                    deps.temporaryStoreChosen = true;
                    break;
            }
        }
    }
}

}  // namespace marrowby
