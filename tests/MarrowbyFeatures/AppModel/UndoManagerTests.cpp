/*
 * Checks how undo actions are grouped and moved between the undo and redo sides. Registrations
 * made in one turn of the event loop form one group, closed by a queued call or by an undo.
 * Undoing runs the newest group, and whatever its actions register meanwhile becomes the redo.
 * Tests must call endTurn() wherever they want a new group to begin.
 */
#include "MarrowbyFeatures/AppModel/UndoManager.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using Log = std::vector<std::string>;

// Registers nothing when it runs, so undoing it leaves no redo. The log is held by reference and
// must outlive the manager's use of it.
std::function<void()> record(Log& log, std::string entry) {
    return [&log, entry = std::move(entry)] { log.push_back(entry); };
}

// Lets the queued call that closes the open group run.
void endTurn() {
    QCoreApplication::processEvents();
}

// Each undo() takes one whole group: first c alone, then b before a, since later actions may build
// on earlier ones.
TEST(UndoManager, OneTurnIsOneGroupUndoneInReverse) {
    UndoManager undo;
    Log log;
    undo.registerUndo(record(log, "a"));
    undo.registerUndo(record(log, "b"));
    endTurn();
    undo.registerUndo(record(log, "c"));
    endTurn();

    undo.undo();
    EXPECT_EQ(log, (Log{"c"}));
    undo.undo();
    EXPECT_EQ(log, (Log{"c", "b", "a"}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, UndoClosesAGroupStillOpen) {
    UndoManager undo;
    Log log;
    undo.registerUndo(record(log, "a"));
    undo.undo();
    // Same turn, but the group was closed by the undo: this starts another.
    undo.registerUndo(record(log, "b"));
    EXPECT_TRUE(undo.canUndo());
    endTurn();
    // The turn ended after b, so c is a group of its own and the first undo leaves b alone.
    undo.registerUndo(record(log, "c"));
    undo.undo();
    EXPECT_EQ(log, (Log{"a", "c"}));
    undo.undo();
    EXPECT_EQ(log, (Log{"a", "c", "b"}));
}

TEST(UndoManager, UndoingAModelChangeLeavesNothingToRedo) {
    UndoManager undo;
    Log log;
    undo.registerUndo(record(log, "remove"));
    undo.setActionName("Add to Collection");
    undo.undo();

    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QString());
    // With no redo available this has to be a harmless call, so the log stays as it was.
    undo.redo();
    EXPECT_EQ(log, (Log{"remove"}));
}

// Values go 0, 1, 2 and back. Undoing "Set 2" calls set(1), which registers the way back to 2
// while the undo is running, so that entry lands on the redo side under the same name.
TEST(UndoManager, RegistrationsWhileUndoingBecomeRedoAndBack) {
    UndoManager undo;
    int value = 0;
    // An operation that registers its own inverse, so it can be undone and redone.
    std::function<void(int)> set = [&](int next) {
        const int previous = value;
        value = next;
        // The old value is copied but the function is captured by reference, so it has to outlive
        // the registered actions.
        undo.registerUndo([&set, previous] { set(previous); });
    };
    set(1);
    undo.setActionName("Set 1");
    endTurn();
    set(2);
    undo.setActionName("Set 2");
    endTurn();

    undo.undo();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(undo.undoActionName(), QString("Set 1"));
    EXPECT_EQ(undo.redoActionName(), QString("Set 2"));
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(undo.undoActionName(), QString("Set 1"));
    EXPECT_EQ(undo.redoActionName(), QString("Set 2"));
    undo.redo();
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), QString("Set 2"));

    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    set(5);
    // A new change outside undo and redo discards the redo side, as its entries started from a
    // state that is gone.
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(value, 1);
}

TEST(UndoManager, NamesAndChangedFollowEachStep) {
    UndoManager undo;
    QSignalSpy changed(&undo, &UndoManager::changed);
    Log log;
    struct Step {
        const char* name;
        std::function<void()> run;
        int emits;
        bool canUndo;
        const char* undoName;
    };
    // The steps build on each other. The signal marks a visible change: a second registration in
    // an open group and the end of a turn alter neither the name nor canUndo, so they emit
    // nothing.
    const Step steps[] = {
        {"name with nothing to undo", [&] { undo.setActionName("Nothing"); }, 0, false, ""},
        {"first registration", [&] { undo.registerUndo(record(log, "a")); }, 1, true, ""},
        {"second in the same turn", [&] { undo.registerUndo(record(log, "b")); }, 0, true, ""},
        {"name the open group", [&] { undo.setActionName("Add to Collection"); }, 1, true,
         "Add to Collection"},
        {"turn ends", [&] { endTurn(); }, 0, true, "Add to Collection"},
        {"rename the newest", [&] { undo.setActionName("Remove from Collection"); }, 1, true,
         "Remove from Collection"},
        {"next turn's registration", [&] { undo.registerUndo(record(log, "c")); }, 1, true, ""},
        {"undo", [&] { undo.undo(); }, 1, true, "Remove from Collection"},
        {"remove all", [&] { undo.removeAllActions(); }, 1, false, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        changed.clear();
        step.run();
        EXPECT_EQ(changed.count(), step.emits);
        EXPECT_EQ(undo.canUndo(), step.canUndo);
        // Qt treats a null and an empty string as equal, so "" matches either form of no name.
        EXPECT_EQ(undo.undoActionName(), QString(step.undoName));
    }
    // Only the undone group ran; removing all actions discards a and b without calling them.
    EXPECT_EQ(log, (Log{"c"}));
}

}  // namespace
}  // namespace marrowby
