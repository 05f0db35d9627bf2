/*
 * Drives a ToastCenter on hand-moved time and checks the list it keeps. Showing a toast appends
 * it, or rewrites a listed one with the same key, and a third entry pushes out the one at the
 * front. From there a toast leaves by timer, dismissal or undo, and holding it stops the timer
 * until release. The tests follow ids, signals and the scheduler's pending count through those
 * paths, so a toast that has gone must leave neither a timer nor a runnable undo behind.
 */
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "qt/ToastRig.h"

#include "ManualClock.h"
#include "qt/ManualScheduler.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// A center on a manual clock and scheduler; time moves only through advance().
struct Rig : test::ToastRig {
    // Keeps list order, so one comparison checks the number of toasts, their order and their
    // wording.
    [[nodiscard]] Texts texts() const {
        Texts out;
        for (const auto& toast : center.items()) out.push_back(toast.text.toStdString());
        return out;
    }
    // The first match wins when two toasts share a text. Without a match the result is a null
    // QUuid, so look the id up while the toast is still listed.
    [[nodiscard]] QUuid idOf(const QString& text) const {
        for (const auto& toast : center.items()) {
            if (toast.text == text) return toast.id;
        }
        return {};
    }
};

// The entry is copied into the action but the log is held by reference, so the log must still
// exist whenever the action runs.
std::function<void()> record(std::vector<std::string>& log, std::string entry) {
    return [&log, entry = std::move(entry)] { log.push_back(entry); };
}

// Neither an undo action nor the pointer resting on A may save it from eviction, and its action
// must not run as a side effect of leaving.
TEST(ToastCenter, ThirdToastPushesOutTheFirstWhateverItsState) {
    struct Case {
        const char* name;
        bool withUndo;
        bool held;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"with undo", true, false},
                          Case{"held", false, true}, Case{"held with undo", true, true}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<std::string> undone;
        rig.center.show("A", false, std::nullopt,
                        c.withUndo ? record(undone, "A") : std::function<void()>{});
        const QUuid a = rig.idOf("A");
        // Held before B and C arrive, so the hold is in force at the moment the list overflows.
        if (c.held) rig.center.hold(a, true);
        rig.center.show("B");
        rig.center.show("C");

        EXPECT_EQ(rig.texts(), (Texts{"B", "C"}));
        EXPECT_FALSE(rig.center.isHeld(a));
        // One callback each for B and C. A third would mean that A's timer survived its removal.
        EXPECT_EQ(rig.scheduler.pendingCount(), 2u);
        // A is no longer listed, so undoing by its old id has to find nothing, even though the
        // action was registered with it.
        rig.center.undo(a);
        // Longer than either lifetime, so B and C expire here as well.
        rig.advance(60s);
        EXPECT_TRUE(undone.empty());
        EXPECT_TRUE(rig.center.items().empty());
    }
}

TEST(ToastCenter, KeyedToastUpdatesInPlaceAndStillGoesFirst) {
    Rig rig;
    std::vector<std::string> undone;
    rig.center.show("Checked off A", false, "checkoff", record(undone, "A"));
    // A copy, because the update below rewrites the listed toast and a reference would compare it
    // with itself.
    const ToastCenter::Toast first = rig.center.items().front();
    rig.center.show("B");
    rig.advance(1s);
    // The matching key keeps the id and the place at the front; the text, the time shown and the
    // undo action are replaced.
    rig.center.show("Checked off C", false, "checkoff", record(undone, "C"));

    ASSERT_EQ(rig.texts(), (Texts{"Checked off C", "B"}));
    const ToastCenter::Toast& updated = rig.center.items().front();
    EXPECT_EQ(updated.id, first.id);
    EXPECT_EQ(updated.key, QString("checkoff"));
    EXPECT_EQ(updated.shownAt, first.shownAt + 1s);
    EXPECT_NE(updated, first);

    // Keys match case-sensitively, so this one is new and pushes out the updated toast.
    rig.center.show("D", false, "Checkoff");
    // B stays although the keyed toast was shown more recently: eviction goes by place in the
    // list, not by shownAt.
    EXPECT_EQ(rig.texts(), (Texts{"B", "D"}));
    rig.advance(60s);
    // Being replaced, pushed out or expired all drop an undo action without running it.
    EXPECT_TRUE(undone.empty());
}

// The latest show decides both when the countdown starts and how long it is: 5 s plain, 10 s with
// an undo. In "update adds an undo" the toast is plain at 0 s and updated at 4 s, so it is still
// listed at 13.999 s and gone at 14 s.
TEST(ToastCenter, LifetimeCountsFromTheLastShow) {
    struct Case {
        const char* name;
        bool withUndo;
        std::optional<bool> updateWithUndo;  // no update when empty
        std::chrono::milliseconds updateAfter;
        // Counted from the update where there is one, otherwise from the first show.
        std::chrono::milliseconds lifetime;
    };
    const Case cases[] = {
        {"plain", false, std::nullopt, 0ms, 5s},
        {"with undo", true, std::nullopt, 0ms, 10s},
        {"update drops the undo", true, false, 3s, 5s},
        {"update adds an undo", false, true, 4s, 10s},
        {"plain update restarts the timer", false, false, 4s, 5s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Both branches become a std::function; the empty one stands for a toast without undo.
        const auto action = [](bool undo) { return undo ? [] {} : std::function<void()>{}; };
        rig.center.show("first", false, "save:1", action(c.withUndo));
        // Zero for the cases without an update, so they take the same path with no time passing.
        rig.advance(c.updateAfter);
        if (c.updateWithUndo) rig.center.show("second", false, "save:1", action(*c.updateWithUndo));
        ASSERT_EQ(rig.center.items().size(), 1u);
        // An update without an action clears hasUndo; it doesn't inherit the action of the first
        // show.
        EXPECT_EQ(rig.center.items().front().hasUndo, c.updateWithUndo.value_or(c.withUndo));

        // Stopping 1 ms short and then taking the last step pins the expiry to the exact
        // millisecond.
        rig.advance(c.lifetime - 1ms);
        EXPECT_EQ(rig.center.items().size(), 1u);
        rig.advance(1ms);
        EXPECT_TRUE(rig.center.items().empty());
    }
}

// Release starts a whole new lifetime instead of resuming the rest. A plain toast is held at 2 s
// and released at 32 s, so it goes at 37 s, not at 35 s.
TEST(ToastCenter, HoldKeepsAToastUntilThePointerLeavesThenAFullLifetime) {
    for (const bool withUndo : {false, true}) {
        SCOPED_TRACE(withUndo ? "with undo" : "plain");
        Rig rig;
        rig.center.show("A", false, std::nullopt, withUndo ? [] {} : std::function<void()>{});
        const ToastCenter::Toast shown = rig.center.items().front();
        rig.advance(2s);
        rig.center.hold(shown.id, true);
        rig.advance(30s);
        ASSERT_EQ(rig.center.items().size(), 1u);
        // Holding pauses expiry but does not count as showing the toast again.
        EXPECT_EQ(rig.center.items().front().shownAt, shown.shownAt);

        rig.center.hold(shown.id, false);
        rig.advance((withUndo ? ToastCenter::undoLifetime : ToastCenter::lifetime) - 1ms);
        EXPECT_EQ(rig.center.items().size(), 1u);
        rig.advance(1ms);
        EXPECT_TRUE(rig.center.items().empty());
    }

    // The strip may report the pointer over a toast it is still drawing after it went.
    Rig rig;
    // A hold is tracked by id alone, so it is accepted for an id that has no toast, and release
    // has to clear it again.
    const QUuid unlisted = QUuid::createUuid();
    rig.center.hold(unlisted, true);
    EXPECT_TRUE(rig.center.isHeld(unlisted));
    rig.center.hold(unlisted, false);
    EXPECT_FALSE(rig.center.isHeld(unlisted));
    // Releasing an id with no toast must not start a lifetime for it.
    EXPECT_EQ(rig.scheduler.pendingCount(), 0u);
}

// The action itself calls show(), so the center must have finished removing the toast before
// running it. The list is then empty inside the action, and the new toast neither competes for a
// place nor gets removed with the old one.
TEST(ToastCenter, UndoRunsOnceAfterTheToastIsGone) {
    Rig rig;
    QSignalSpy changed(&rig.center, &ToastCenter::itemsChanged);
    // Gets one entry per run holding the list size at that moment, which shows both how often and
    // when the action ran.
    std::vector<std::size_t> listedWhenRun;
    rig.center.show("Added A", false, std::nullopt, [&] {
        listedWhenRun.push_back(rig.center.items().size());
        rig.center.show("Restored A");
    });
    const QUuid added = rig.idOf("Added A");
    // Drops the signal of the first show, so the count of 2 below is the removal plus the toast
    // shown by the action.
    changed.clear();

    rig.center.undo(added);
    EXPECT_EQ(listedWhenRun, std::vector<std::size_t>{0});
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(rig.texts(), (Texts{"Restored A"}));
    EXPECT_NE(rig.center.items().front().id, added);
    EXPECT_FALSE(rig.center.items().front().hasUndo);

    // A repeated press with the same id must not run the action again.
    rig.center.undo(added);
    EXPECT_EQ(listedWhenRun.size(), 1u);
}

// Undoing after an update runs the newest action or none, never the replaced one. The toast is
// removed in both cases.
TEST(ToastCenter, UpdateReplacesOrDropsTheUndoAction) {
    for (const bool updateWithUndo : {true, false}) {
        SCOPED_TRACE(updateWithUndo ? "update with undo" : "update without undo");
        Rig rig;
        std::vector<std::string> undone;
        rig.center.show("first", false, "checkoff", record(undone, "first"));
        rig.center.show("second", false, "checkoff",
                        updateWithUndo ? record(undone, "second") : std::function<void()>{});
        rig.center.undo(rig.idOf("second"));
        EXPECT_EQ(undone, updateWithUndo ? Texts{"second"} : Texts{});
        EXPECT_TRUE(rig.center.items().empty());
    }
}

// Announcements follow calls to show(), not changes in what is listed: the keyed update is
// announced, and so is the last case, which repeats the text before it.
TEST(ToastCenter, AnnouncesTheExactTextOfEveryShow) {
    struct Case {
        QString text;
        bool warn;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {QString::fromUtf8("Added 3 × Ember Drake to your collection"), false, std::nullopt},
        {QString::fromUtf8("Checked off Ember Drake · ✓ × 1"), false, "checkoff"},
        {QString::fromUtf8("Checked off Ember Drake · ✓ × 2"), false, "checkoff"},
        {"Couldn't add Tide Caller: open the card to add it.", true, std::nullopt},
        {"Couldn't add Tide Caller: open the card to add it.", true, std::nullopt},
    };
    Rig rig;
    QSignalSpy announced(&rig.center, &ToastCenter::announced);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        rig.center.show(c.text, c.warn, c.key);
        ASSERT_EQ(announced.count(), 1);
        // Taking the signal out empties the spy, so the count of 1 holds for each round.
        EXPECT_EQ(announced.takeFirst().at(0).toString(), c.text);
        // Also true for the keyed update, because the toast it rewrites in place is already the
        // last one.
        EXPECT_EQ(rig.center.items().back().text, c.text);
    }
}

TEST(ToastCenter, ItemsChangedOncePerChangeOfTheList) {
    Rig rig;
    QSignalSpy changed(&rig.center, &ToastCenter::itemsChanged);
    // The steps share one center and run in order, each starting from the list the previous ones
    // left.
    struct Step {
        const char* name;
        std::function<void()> run;
        int emits;
    };
    const QUuid unknown = QUuid::createUuid();
    // Appending and evicting count as one change. After the third toast the list is B2 and C;
    // dismissing the front leaves C, which then expires and empties the list for the last steps.
    const Step steps[] = {
        {"new toast", [&] { rig.center.show("A"); }, 1},
        {"new keyed toast", [&] { rig.center.show("B", false, "k"); }, 1},
        {"update in place", [&] { rig.center.show("B2", false, "k"); }, 1},
        {"third pushes one out", [&] { rig.center.show("C"); }, 1},
        {"hold", [&] { rig.center.hold(rig.idOf("C"), true); }, 0},
        {"leave", [&] { rig.center.hold(rig.idOf("C"), false); }, 0},
        {"dismiss unlisted", [&] { rig.center.dismiss(unknown); }, 0},
        {"undo unlisted", [&] { rig.center.undo(unknown); }, 0},
        // The strip passes ids of listed toasts by reference; removal must not read them late.
        {"dismiss by a listed id", [&] { rig.center.dismiss(rig.center.items().front().id); }, 1},
        {"the other still expires", [&] { rig.advance(ToastCenter::lifetime); }, 1},
        {"undo without action",
         [&] {
             // Two signals, one for showing D and one for removing it: undo takes the toast away
             // even when there is no action to run.
             rig.center.show("D");
             rig.center.undo(rig.center.items().front().id);
         },
         2},
        {"time passes on an empty list", [&] { rig.advance(60s); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        changed.clear();
        step.run();
        EXPECT_EQ(changed.count(), step.emits);
    }
}

// The scheduler is declared first and outlives the center, so its callbacks fire after the center
// is gone and must not touch it.
TEST(ToastCenter, PendingTimersOutliveTheCenterHarmlessly) {
    test::ManualScheduler scheduler;
    auto center =
        std::make_unique<ToastCenter>(std::make_shared<testsupport::ManualClock>(), &scheduler);
    center->show("A");
    center->show("B", false, std::nullopt, [] { FAIL() << "an undo ran on its own"; });
    center.reset();
    // Destroying the center leaves both callbacks queued, which is what makes the next advance a
    // real test.
    EXPECT_EQ(scheduler.pendingCount(), 2u);
    scheduler.advance(60s);
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // The default scheduler's QTimers are children of the center and go with it.
    auto* owned = new ToastCenter;
    owned->show("A");
    owned->show("B", false, std::nullopt, [] {});
    delete owned;
    // Gives anything still queued for the deleted center a chance to run, without waiting out a
    // real lifetime.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace marrowby
