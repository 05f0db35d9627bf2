/*
 * Keeps the shell's shortcuts in one table and derives both key sequences and their display text
 * from it, so a changed binding shows up in both. Page shortcuts go through a second, ordered list
 * that turns a tab's number into a table entry. The spoken form is the exception: it is worked out
 * from the tab's number alone.
 */
#include "MarrowbyFeatures/RootView/ShellKeys.h"

#include <array>
#include <utility>

namespace marrowby {

namespace {

constexpr std::array kKeys{
    std::pair{ShellKey::explore, QKeyCombination(Qt::CTRL, Qt::Key_1)},
    std::pair{ShellKey::sets, QKeyCombination(Qt::CTRL, Qt::Key_2)},
    std::pair{ShellKey::collection, QKeyCombination(Qt::CTRL, Qt::Key_3)},
    std::pair{ShellKey::watchlist, QKeyCombination(Qt::CTRL, Qt::Key_4)},
    std::pair{ShellKey::alerts, QKeyCombination(Qt::CTRL, Qt::Key_5)},
    std::pair{ShellKey::find, QKeyCombination(Qt::CTRL, Qt::Key_F)},
    std::pair{ShellKey::usMarket, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_U)},
    std::pair{ShellKey::euMarket, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_E)},
    std::pair{ShellKey::add, QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_A)},
    std::pair{ShellKey::watch, QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_L)},
    std::pair{ShellKey::alert, QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_P)},
    std::pair{ShellKey::buy, QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_B)},
    std::pair{ShellKey::openInWindow, QKeyCombination(Qt::CTRL | Qt::ALT, Qt::Key_O)},
    std::pair{ShellKey::refresh, QKeyCombination(Qt::CTRL, Qt::Key_R)},
    std::pair{ShellKey::settings, QKeyCombination(Qt::CTRL, Qt::Key_Comma)},
    std::pair{ShellKey::quit, QKeyCombination(Qt::CTRL, Qt::Key_Q)},
    std::pair{ShellKey::newWindow, QKeyCombination(Qt::CTRL, Qt::Key_N)},
    std::pair{ShellKey::closeWindow, QKeyCombination(Qt::CTRL, Qt::Key_W)},
    std::pair{ShellKey::undo, QKeyCombination(Qt::CTRL, Qt::Key_Z)},
    std::pair{ShellKey::redo, QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z)},
    std::pair{ShellKey::back, QKeyCombination(Qt::ALT, Qt::Key_Left)},
};

// Indexed by the numeric value of AppTab, so the order here has to follow that enum.
constexpr std::array kPageKeys{ShellKey::explore, ShellKey::sets, ShellKey::collection,
                               ShellKey::watchlist, ShellKey::alerts};

}  // namespace

// Searches from the top, so the first entry for a key wins. A key without an entry gives an empty
// sequence, which means no shortcut.
QKeySequence shellKey(ShellKey key) {
    for (const auto& [name, combination] : kKeys) {
        if (name == key) return QKeySequence(combination);
    }
    return {};
}

QString shellKeyText(ShellKey key) {
    return shellKey(key).toString(QKeySequence::NativeText);
}

// Tab value 3 picks the fourth page key, Ctrl+4. A value of 5 or more lies past the list and gives
// an empty sequence.
QKeySequence pageKey(AppTab tab) {
    const auto index = static_cast<std::size_t>(tab);
    return index < kPageKeys.size() ? shellKey(kPageKeys[index]) : QKeySequence();
}

// Matches pageKey only while the page keys are Ctrl with the digits 1 to 5 in tab order: value 0
// gives "Control 1". Rebinding a page in the table does not change this text.
QString spokenPageKey(AppTab tab) {
    return QStringLiteral("Control %1").arg(static_cast<int>(tab) + 1);
}

}  // namespace marrowby
