// The order in which the application starts its services and opens its first window. main()
// fills the steps; tests record them.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/RootView/StoreProblemWindow.h"

#include <functional>
#include <memory>

namespace marrowby {

class AppModel;

struct StartupSteps {
    std::function<void()> startTelemetry;
    std::function<void()> registerFonts;
    // The dark style and, once the fonts are registered, the application font.
    std::function<void()> installStyle;
    // None when the user chose to quit instead (the store could not be used); nothing after it
    // runs then.
    std::function<std::unique_ptr<AppModel>()> makeModel;
    // Only when the model has an account model.
    std::function<void(AppModel&)> installBrowserSignIn;
    std::function<void()> startUpdater;
    std::function<void()> startForcedUpdateCheck;
    std::function<void(AppModel&)> openFirstWindow;
    // Queued: runs once the event loop is running, at the end of launching.
    std::function<void()> checkAppLocation;
};

// Runs the steps in order on the GUI thread and returns the model (none when makeModel gave
// none); the caller then runs exec().
std::unique_ptr<AppModel> runStartup(const StartupSteps& steps);

// What the user chose in the store problem window.
using StoreProblemAnswer = std::function<StoreProblemWindow::Choice(const StoreUnavailable&)>;

// Builds the model; while its store cannot be used, asks: Try Again builds again; Start a New
// Collection sets a damaged file aside (at `now`) and builds on a new one, and for any other
// cause, or when the file cannot be moved, goes on with a temporary store; Quit gives none.
std::unique_ptr<AppModel> makeModelAsking(AppEnvironment::Dependencies deps,
                                          const StoreProblemAnswer& ask, Date now);

}  // namespace marrowby
