// The order in which the application starts its services and opens its first window. main()
// fills the steps; tests record them.
#pragma once

#include <functional>
#include <memory>

namespace marrowby {

class AppModel;

struct StartupSteps {
    std::function<void()> startTelemetry;
    std::function<void()> registerFonts;
    // The dark style and, once the fonts are registered, the application font.
    std::function<void()> installStyle;
    std::function<std::unique_ptr<AppModel>()> makeModel;
    // Only when the model has an account model.
    std::function<void(AppModel&)> installBrowserSignIn;
    std::function<void()> startUpdater;
    std::function<void()> startForcedUpdateCheck;
    std::function<void(AppModel&)> openFirstWindow;
    // Queued: runs once the event loop is running, at the end of launching.
    std::function<void()> checkAppLocation;
};

// Runs the steps in order on the GUI thread and returns the model; the caller then runs exec().
std::unique_ptr<AppModel> runStartup(const StartupSteps& steps);

}  // namespace marrowby
