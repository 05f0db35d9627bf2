// The shell's keyboard shortcuts: one table for the actions and every key text on screen.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"

#include <QKeySequence>
#include <QString>

namespace marrowby {

enum class ShellKey {
    explore,
    sets,
    collection,
    watchlist,
    alerts,
    find,
    usMarket,
    euMarket,
    add,
    watch,
    alert,
    buy,
    openInWindow,
    refresh,
    settings,
    quit,
    newWindow,
    closeWindow,
    undo,
    redo,
    back,
};

[[nodiscard]] QKeySequence shellKey(ShellKey key);
// The key as the desktop writes it ("Ctrl+Alt+U").
[[nodiscard]] QString shellKeyText(ShellKey key);
// The key of a page's View item; none for settings.
[[nodiscard]] QKeySequence pageKey(AppTab tab);
// The spoken form of a sidebar row's key ("Control 1").
[[nodiscard]] QString spokenPageKey(AppTab tab);

}  // namespace marrowby
