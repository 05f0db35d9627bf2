#include "MarrowbyFeatures/RootView/Startup.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"

#include <QTimer>

namespace marrowby {

std::unique_ptr<AppModel> runStartup(const StartupSteps& steps) {
    steps.startTelemetry();
    steps.registerFonts();
    steps.installStyle();
    std::unique_ptr<AppModel> model = steps.makeModel();
    if (model->account()) steps.installBrowserSignIn(*model);
    steps.startUpdater();
    steps.startForcedUpdateCheck();
    steps.openFirstWindow(*model);
    QTimer::singleShot(0, steps.checkAppLocation);
    return model;
}

}  // namespace marrowby
