#include "ShellServices.h"

namespace marrowby {

void startTelemetry() {}

void checkAppLocation() {}

UpdateController& UpdateController::shared() {
    static UpdateController controller;
    return controller;
}

void UpdateController::start() {}

ForcedUpdateChecker& ForcedUpdateChecker::shared() {
    static ForcedUpdateChecker checker;
    return checker;
}

void ForcedUpdateChecker::start() {}

}  // namespace marrowby
