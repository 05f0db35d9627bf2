/*
 * Drives ToastOverlay inside real Qt windows and checks what a user would see, click or hear read
 * out. Toasts go into a ToastCenter owned by a rig, the overlays built on that center turn them
 * into ToastStrip widgets, and the tests read the strips' geometry, text and accessibility data
 * back. Time comes from two sources: toast countdowns run on the rig's hand-moved clock, while
 * animations run in real time and are waited for with settle(). A check made before settle()
 * therefore looks at the first moment of a change, and one made after it at the resting state. The
 * announcer tests add a recording sink, so the order and the sender of accessibility events can be
 * compared.
 */
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"

#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Toasts/ToastAnnouncer.h"
#include "MarrowbyFeatures/Toasts/ToastStrip.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Appearance.h"

#include "ManualClock.h"
#include "qt/ManualScheduler.h"
#include "qt/ToastRig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

// A top-level window standing in for a hosting window: a page filling it, the overlay on top.
class Host {
public:
    // The page is created before the overlay because later siblings are stacked on top in Qt.
    // Waiting for exposure makes sure the window is really on screen before a test measures or
    // grabs it. The center is only borrowed, so it has to outlive the Host; the tests get this by
    // declaring the rig first.
    explicit Host(ToastCenter* center, QSize size = {800, 600}) {
        window.resize(size);
        page = new QWidget(&window);
        page->setGeometry(window.rect());
        overlay = new ToastOverlay(center, &window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Runs the event loop until the overlay stops animating and gives false after 10 seconds,
    // which is why callers assert on it. With no animation running it returns at once.
    [[nodiscard]] bool settle() const {
        return QTest::qWaitFor([this] { return !overlay->isAnimating(); }, 10'000);
    }
    // Keeps the order of strips(), oldest toast first, so a comparison with a list checks order as
    // well as content.
    [[nodiscard]] QStringList texts() const {
        QStringList out;
        for (ToastStrip* strip : overlay->strips()) out.append(strip->text());
        return out;
    }
    // The strip's plate in window coordinates.
    [[nodiscard]] QRect plate(ToastStrip* strip) const {
        // plateRect() is in the strip's own coordinates. Mapping the top-left corner is enough,
        // since the size is the same in both systems.
        return QRect(strip->mapTo(&window, strip->plateRect().topLeft()),
                     strip->plateRect().size());
    }

    // Held by value, so the window and its child widgets go when the Host does; the pointers below
    // are not deleted separately.
    QWidget window;
    QWidget* page;
    ToastOverlay* overlay;
};

using Rig = test::ToastRig;

// Appearance is shared by the whole process, so it is reset on both sides of a test. Otherwise the
// reduce-motion setting of one test would change how the next one animates.
class ToastOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { Appearance::shared().reset(); }
    void TearDown() override { Appearance::shared().reset(); }

    // As a fixture member it outlives the Host objects, which are locals of the test bodies.
    Rig rig;
};

// Delivers press and release straight to the given widget, with the point in that widget's
// coordinates. Nothing checks whether another widget covers it, so this cannot show that a click
// gets through; the page test clicks on the window handle for that.
void click(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

TEST_F(ToastOverlayTest, StacksOldestFirstWithTheNewestLowestAtTheBottomCentre) {
    Host host(&rig.center);
    // With no toasts the overlay is hidden altogether, not merely empty.
    EXPECT_TRUE(host.overlay->isHidden());
    rig.center.show(QStringLiteral("First"));
    rig.center.show(QStringLiteral("Second"));
    ASSERT_TRUE(host.settle());
    EXPECT_TRUE(host.overlay->isVisible());
    ASSERT_EQ(host.texts(), (QStringList{"First", "Second"}));

    const std::vector<ToastStrip*> strips = host.overlay->strips();
    const QRect older = host.plate(strips[0]);
    const QRect newer = host.plate(strips[1]);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. The
    // same correction gives the gap between the two plates below.
    EXPECT_EQ(newer.bottom() + 1, 600 - ToastOverlay::bottomPadding);
    EXPECT_EQ(newer.top() - (older.bottom() + 1), ToastOverlay::spacing);
    // One pixel of slack covers integer rounding: a plate 200 wide, centred in 800, spans 300 to
    // 499, and center() gives 399 rather than 400.
    EXPECT_LE(std::abs(newer.center().x() - 400), 1);
    EXPECT_LE(std::abs(older.center().x() - 400), 1);

    // A third pushes the oldest out.
    rig.center.show(QStringLiteral("Third"));
    ASSERT_TRUE(host.settle());
    EXPECT_EQ(host.texts(), (QStringList{"Second", "Third"}));
    // Counts the strip widgets that still exist, so the strip pushed out must have been deleted
    // and not just left out of strips().
    EXPECT_EQ(host.overlay->findChildren<ToastStrip*>().size(), 2);
}

TEST_F(ToastOverlayTest, StripsFollowTheirToastsLook) {
    struct Case {
        const char* name;
        bool warn;
        bool undo;
        QString text;
        const char* icon;
        int lines;
    };
    // Twelve times 40 characters gives 480, too much for two lines at the widest plate, so this
    // case reaches the shortening of the second line.
    const QString longText =
        QString(QStringLiteral("A rather long message that keeps going. ")).repeated(12);
    for (const Case& c : {Case{"plain", false, false, QStringLiteral("Added"), "checkmark", 1},
                          Case{"warning", true, false, QStringLiteral("Failed"), "diamond.fill", 1},
                          Case{"with undo", false, true, QStringLiteral("Removed"), "checkmark", 1},
                          Case{"long", false, false, longText, "checkmark", 2}}) {
        SCOPED_TRACE(c.name);
        // A new rig and window for each case make strips().at(0) this case's toast, with nothing
        // left from the case before.
        Rig local;
        Host host(&local.center);
        // Both arms are written as std::function so that the conditional has one type. The empty
        // function stands for a toast without undo.
        local.center.show(c.text, c.warn, std::nullopt,
                          c.undo ? std::function<void()>([] {}) : std::function<void()>());
        ASSERT_TRUE(host.settle());
        ToastStrip* strip = host.overlay->strips().at(0);
        EXPECT_EQ(strip->iconName(), QLatin1String(c.icon));
        // isVisibleTo() asks whether the button would show whenever the strip does, so the answer
        // does not depend on the state of the window.
        EXPECT_EQ(strip->undoButton()->isVisibleTo(strip), c.undo);
        EXPECT_EQ(strip->lines().size(), c.lines);
        EXPECT_LE(strip->plateRect().width(), ToastStrip::maxPlateWidth);
        if (c.undo) {
            // Between the message and the Dismiss button.
            EXPECT_LT(strip->undoButton()->geometry().right(), strip->dismissButton()->x());
        }
        if (c.lines == 2) {
            // U+2026 is the ellipsis character: text that does not fit in two lines is cut there.
            EXPECT_TRUE(strip->lines().at(1).endsWith(QChar(0x2026)));
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(strip);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Notification);
        // The accessible name is the whole message, even where the drawn lines end in an ellipsis.
        EXPECT_EQ(iface->text(QAccessible::Name), c.text);
    }
}

TEST_F(ToastOverlayTest, UndoRunsTheActionAndDismissDismisses) {
    Host host(&rig.center);
    int undone = 0;
    rig.center.show(QStringLiteral("Removed"), false, std::nullopt, [&] { ++undone; });
    rig.center.show(QStringLiteral("Saved"));
    ASSERT_TRUE(host.settle());

    ToastStrip* removed = host.overlay->strips().at(0);
    GlassButtonStyle* undo = removed->undoButton();
    click(undo, undo->contentRect().center());
    EXPECT_EQ(undone, 1);
    // Undo also takes its toast away. The list is read without settle(), so a removed strip must
    // leave strips() at once, even if it is still animating out.
    EXPECT_EQ(host.texts(), QStringList{"Saved"});

    QAbstractButton* dismiss = host.overlay->strips().at(0)->dismissButton();
    EXPECT_EQ(dismiss->accessibleName(), QLatin1String("Dismiss"));
    click(dismiss, dismiss->rect().center());
    EXPECT_TRUE(rig.center.items().empty());
    // The count is still 1 after Dismiss, so dismissing the second toast did not run the first
    // one's action again.
    EXPECT_EQ(undone, 1);
    // The queue empties at the click, but the overlay is expected to be hidden only once the
    // leaving animation has ended.
    ASSERT_TRUE(host.settle());
    EXPECT_TRUE(host.overlay->isHidden());
}

TEST_F(ToastOverlayTest, PointerOnAStripHoldsItsTimer) {
    Host host(&rig.center);
    rig.center.show(QStringLiteral("Saved"));
    ASSERT_TRUE(host.settle());
    ToastStrip* strip = host.overlay->strips().at(0);
    const QUuid id = strip->id();

    // The event is made by hand and sent to the strip, so the test does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(strip, &enter);
    EXPECT_TRUE(rig.center.isHeld(id));
    // Far longer than the countdown of about 5 seconds, so the toast is still there only because
    // it is held.
    rig.advance(30s);
    ASSERT_EQ(rig.center.items().size(), 1u);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip, &leave);
    EXPECT_FALSE(rig.center.isHeld(id));
    // A new full countdown from the leave.
    rig.advance(4900ms);
    // Still present at 4900 ms and gone at 5100 ms after the leave. A countdown that had merely
    // gone on from before the hold would have run out sooner or later than this window allows.
    EXPECT_EQ(rig.center.items().size(), 1u);
    rig.advance(200ms);
    EXPECT_TRUE(rig.center.items().empty());
}

TEST_F(ToastOverlayTest, ClicksBesideTheStripsReachThePage) {
    Host host(&rig.center);
    // Finds the visible child that lies on top at a window position, which is the hit test a click
    // has to pass.
    auto widgetAt = [&](QPoint at) { return host.window.childAt(at); };
    const QPoint bottomCentre(400, 590);
    EXPECT_EQ(widgetAt(bottomCentre), host.page);  // empty: nothing over the page

    rig.center.show(QStringLiteral("A much longer message than the one below it"));
    rig.center.show(QStringLiteral("Short"));
    ASSERT_TRUE(host.settle());
    const std::vector<ToastStrip*> strips = host.overlay->strips();
    const QRect wide = host.plate(strips[0]);
    const QRect narrow = host.plate(strips[1]);
    // Both plates are centred, so more than 40 extra pixels leave over 20 on each side. The points
    // 20 pixels beside the narrow plate then lie within the wide strip's column, where an overlay
    // taking clicks over its whole area would be caught.
    ASSERT_GT(wide.width(), narrow.width() + 40);

    QWidget* onStrip = widgetAt(narrow.center());
    ASSERT_NE(onStrip, nullptr);
    // The hit may be the strip itself or a widget inside it, so both are accepted.
    EXPECT_TRUE(onStrip == strips[1] || strips[1]->isAncestorOf(onStrip));
    for (const QPoint beside : {QPoint(narrow.left() - 20, narrow.center().y()),
                                QPoint(narrow.right() + 20, narrow.center().y()),
                                QPoint(20, narrow.center().y()), bottomCentre}) {
        EXPECT_EQ(widgetAt(beside), host.page) << beside.x() << "," << beside.y();
    }

    // A real click beside the narrow strip lands on the page.
    int pressed = 0;
    // Returning false lets the press go on to the page after it is counted. The counter is
    // declared after the host and so is destroyed first; Qt then drops the filter.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*count;
            return false;
        }
    } counter(&pressed);
    host.page->installEventFilter(&counter);
    // Sent to the window handle instead of a widget, so Qt itself picks the receiver, as it does
    // for a real press.
    QTest::mouseClick(host.window.windowHandle(), Qt::LeftButton, {},
                      QPoint(narrow.right() + 20, narrow.center().y()));
    EXPECT_EQ(pressed, 1);
}

TEST_F(ToastOverlayTest, ReduceMotionFadesInPlaceAndMotionSlidesFromTheBottom) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        Appearance::shared().setReduceMotion(reduce);
        Rig local;
        Host host(&local.center);
        local.center.show(QStringLiteral("Saved"));
        // Read straight after show(), before the event loop turns, so the plate measured next is
        // at its starting position.
        ToastStrip* strip = host.overlay->strips().at(0);
        const QRect start = host.plate(strip);
        EXPECT_TRUE(host.overlay->isAnimating());
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(strip->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        // Both modes fade in; they differ in whether the plate also moves.
        EXPECT_LT(fade->opacity(), 1.0);
        ASSERT_TRUE(host.settle());
        const QRect rest = host.plate(strip);
        // The effect exists just for the fade and is taken off at rest. Qt deletes an effect that
        // is replaced, so the pointer taken above must not be used from here on.
        EXPECT_EQ(strip->graphicsEffect(), nullptr);
        if (reduce) {
            EXPECT_EQ(start, rest);
        } else {
            // Window y grows downwards, so a larger top means the strip began lower, by more than
            // 10 pixels.
            EXPECT_GT(start.top(), rest.top() + 10);
        }

        // A newcomer moves the older strip up: animated with motion, at once without.
        local.center.show(QStringLiteral("Again"));
        // Taken before any event loop turn: with motion the older strip has yet to climb, with
        // reduced motion it is already in its final place.
        const QRect moved = host.plate(strip);
        ASSERT_TRUE(host.settle());
        if (reduce) {
            EXPECT_EQ(moved, host.plate(strip));
        } else {
            EXPECT_GT(moved.top(), host.plate(strip).top());
        }
    }
}

// The second show() repeats the key "add", so it changes the existing toast instead of queueing
// another. The equal pointer shows that the widget was kept, and since nothing is awaited, text,
// warning look and undo button must change within the call.
TEST_F(ToastOverlayTest, AnUpdateInPlaceKeepsTheStripWithoutAnimating) {
    Host host(&rig.center);
    rig.center.show(QStringLiteral("Added 1 card"), false, QStringLiteral("add"));
    ASSERT_TRUE(host.settle());
    ToastStrip* strip = host.overlay->strips().at(0);
    rig.center.show(QStringLiteral("Could not add 2 cards"), true, QStringLiteral("add"), [] {});
    EXPECT_EQ(host.overlay->strips().at(0), strip);
    EXPECT_FALSE(host.overlay->isAnimating());
    EXPECT_EQ(strip->text(), QLatin1String("Could not add 2 cards"));
    EXPECT_TRUE(strip->isWarning());
    EXPECT_TRUE(strip->undoButton()->isVisibleTo(strip));
}

TEST_F(ToastOverlayTest, FollowsTheHostsSize) {
    Host host(&rig.center);
    rig.center.show(QStringLiteral("Saved"));
    ASSERT_TRUE(host.settle());
    host.window.resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.height() == 700; }, 10'000));
    // The new width of 1000 moves the centre to 500. There is no settle() here, so the plate must
    // already be in place when the wait for the new height ends.
    const QRect plate = host.plate(host.overlay->strips().at(0));
    EXPECT_EQ(plate.bottom() + 1, 700 - ToastOverlay::bottomPadding);
    EXPECT_LE(std::abs(plate.center().x() - 500), 1);
}

TEST_F(ToastOverlayTest, SlidingNeverBlursAgain) {
    Host host(&rig.center);
    rig.center.show(QStringLiteral("Saved"));
    // The counter covers the whole process, so only the difference from here on says anything
    // about this slide.
    const quint64 before = NeonGlow::misses();
    ASSERT_TRUE(host.overlay->isAnimating());
    // The slide is stepped by hand, a grab at each step, whatever the machine's speed.
    QPointer<QVariantAnimation> slide =
        host.overlay->strips().at(0)->findChild<QVariantAnimation*>();
    ASSERT_NE(slide, nullptr);
    // Paused so that real time no longer moves it; the loop sets the current time itself.
    slide->pause();
    int frames = 0;
    // The QPointer turns null if the animation is deleted when it finishes, so it is tested before
    // the state on each round.
    while (slide && slide->state() != QAbstractAnimation::Stopped) {
        (void)host.window.grab();
        ++frames;
        // Setting the time works on a paused animation, and reaching the full duration stops it,
        // which ends the loop.
        slide->setCurrentTime(slide->currentTime() + 15);
    }
    EXPECT_FALSE(host.overlay->isAnimating());
    (void)host.window.grab();
    // Guards against an empty proof: with fewer than three grabs the glow count would say little
    // about a moving strip.
    EXPECT_GE(frames, 3);
    // At most the plate's and the icon's glow, made once (none when already cached).
    EXPECT_LE(NeonGlow::misses() - before, 2u);
}

// Announcements, recorded in place of the platform's accessibility bridge.
struct Announcement {
    // Role and name are copied while the event is handled, because the event and the strip may be
    // gone or changed by the time a test looks.
    QAccessible::Event type;
    QObject* from;
    QAccessible::Role role;
    QString name;
};
// recordAnnouncement is a free function and cannot reach a fixture, so the list lives in a
// function-local static that the fixture clears before each test.
std::vector<Announcement>& announcements() {
    static std::vector<Announcement> list;
    return list;
}
void recordAnnouncement(QAccessibleEvent* event) {
    // An object without an accessible interface gives null here; it is recorded with NoRole and an
    // empty name.
    QAccessibleInterface* iface = event->accessibleInterface();
    announcements().push_back({event->type(), event->object(),
                               iface ? iface->role() : QAccessible::NoRole,
                               iface ? iface->text(QAccessible::Name) : QString()});
}

class ToastAnnouncerTest : public ToastOverlayTest {
protected:
    // The list is emptied before the sink goes in, so a test starts with its own events. TearDown
    // takes the sink out first, which keeps the plain overlay tests from recording.
    void SetUp() override {
        ToastOverlayTest::SetUp();
        announcements().clear();
        ToastAnnouncer::setSink(&recordAnnouncement);
    }
    void TearDown() override {
        ToastAnnouncer::setSink(nullptr);
        ToastOverlayTest::TearDown();
    }
};

// Returns void because ASSERT_TRUE needs that. A failed wait ends this helper, while the calling
// test runs on with the failure recorded.
void activate(QWidget& window) {
    window.activateWindow();
    window.raise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST_F(ToastAnnouncerTest, ThreeWindowsShowOneQueueAndEachShowIsAnnouncedOnce) {
    Host first(&rig.center);
    Host second(&rig.center);
    Host third(&rig.center);
    activate(second.window);

    rig.center.show(QStringLiteral("Added to collection"), false, QStringLiteral("add"));
    for (Host* host : {&first, &second, &third}) {
        EXPECT_EQ(host->texts(), QStringList{"Added to collection"});
    }
    // One event for three windows, and none of it awaited: the announcement is made inside show().
    // It comes from the second window because that one is active.
    ASSERT_EQ(announcements().size(), 1u);
    EXPECT_EQ(announcements()[0].type, QAccessible::ObjectShow);
    EXPECT_EQ(announcements()[0].from, second.overlay->strips().at(0));
    EXPECT_EQ(announcements()[0].role, QAccessible::Notification);
    EXPECT_EQ(announcements()[0].name, QLatin1String("Added to collection"));

    // An update in place: the name changes, then the strip shows again, from the active window.
    announcements().clear();
    // The list was cleared before this call, so the count of two below also shows that changing
    // the active window announces nothing.
    activate(third.window);
    rig.center.show(QStringLiteral("Added 2 to collection"), false, QStringLiteral("add"));
    ASSERT_EQ(announcements().size(), 2u);
    EXPECT_EQ(announcements()[0].type, QAccessible::NameChanged);
    EXPECT_EQ(announcements()[1].type, QAccessible::ObjectShow);
    for (const Announcement& a : announcements()) {
        EXPECT_EQ(a.from, third.overlay->strips().at(0));
        EXPECT_EQ(a.name, QLatin1String("Added 2 to collection"));
    }

    // A second toast of the same text is new.
    announcements().clear();
    rig.center.show(QStringLiteral("Added 2 to collection"));
    ASSERT_EQ(announcements().size(), 1u);
    EXPECT_EQ(announcements()[0].type, QAccessible::ObjectShow);
    EXPECT_EQ(announcements()[0].from, third.overlay->strips().at(1));

    // An action in one window changes all three.
    const QUuid id = rig.center.items().front().id;
    QAbstractButton* dismiss = first.overlay->strip(id)->dismissButton();
    click(dismiss, dismiss->rect().center());
    for (Host* host : {&first, &second, &third}) {
        EXPECT_EQ(host->texts(), QStringList{"Added 2 to collection"});
        // Both toasts carry the same text, so the texts cannot tell which one went; the lookup by
        // id can.
        EXPECT_EQ(host->overlay->strip(id), nullptr);
    }
}

TEST_F(ToastAnnouncerTest, WithoutAnActiveHostAnyVisibleOneSpeaks) {
    // Built first and then hidden, so an announcer that simply took the first overlay would pick
    // the wrong one. The plain window takes the activation away from both hosts.
    Host hidden(&rig.center);
    Host shown(&rig.center);
    hidden.window.hide();
    QWidget plain;
    plain.show();
    activate(plain);

    rig.center.show(QStringLiteral("Saved"));
    ASSERT_EQ(announcements().size(), 1u);
    EXPECT_EQ(announcements()[0].from, shown.overlay->strips().at(0));

    // No hosting window on screen: nothing to speak from.
    announcements().clear();
    shown.window.hide();
    rig.center.show(QStringLiteral("Saved again"));
    EXPECT_TRUE(announcements().empty());
}

}  // namespace
}  // namespace marrowby
