// The account and refresh actions that the menu and the sidebar share.
#pragma once

#include <functional>

class QObject;

namespace marrowby {

class AppModel;

// True while the account is signed in.
[[nodiscard]] bool isSignedIn(const AppModel& model);
// Calls `changed` while `receiver` lives whenever isSignedIn may have changed.
void onSignedInChanged(AppModel& model, QObject* receiver, std::function<void()> changed);

// Browser sign-in on the task runner; didSignIn follows only when the account then is signed
// in. Each call starts a sign-in of its own; without an account model nothing happens.
void startSignIn(AppModel& model);
void startSignOut(AppModel& model);
// Sync, then the valuation, then the server state, one after the other. Each call starts a
// chain of its own.
void refreshPrices(AppModel& model);

}  // namespace marrowby
