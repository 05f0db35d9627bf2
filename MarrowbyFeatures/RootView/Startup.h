// The order in which the application starts its services and opens its first window. main()
// fills the steps; tests record them.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/RootView/StoreProblemWindow.h"

#include <QString>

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
// Says a problem that leaves nothing to choose, before the application quits.
using StoreProblemNotice = std::function<void(const QString&)>;

// What the launch does next about a store that cannot be used.
enum class StoreRecovery {
    quit,
    openAgain,  // the same place again: Try Again, or a damaged file set aside
    temporary,  // this run on a temporary store; the file stays where it is
};

// The user's choice about a store that cannot be used, carried out, at launch and after a failed
// first read alike: Quit quits; Try Again opens again; Start a New Collection sets a damaged file
// aside (at `now`) for a new one in its place; Use a Temporary Collection (any other cause), or a
// damaged file that would not move, goes on with a temporary store. Files that were moved and could
// not be moved back are said through `notice`, and nothing is opened.
StoreRecovery recoverStore(const StoreUnavailable& problem, StoreProblemWindow::Choice choice,
                           Date now, const StoreProblemNotice& notice);

// Builds the model; while its store cannot be used, asks and recovers (recoverStore); none when
// the user quit.
std::unique_ptr<AppModel> makeModelAsking(AppEnvironment::Dependencies deps,
                                          const StoreProblemAnswer& ask, Date now,
                                          const StoreProblemNotice& notice);

}  // namespace marrowby
