/*
 * Drives chips, chip rows and the empty state as a user would, with real windows, synthetic
 * pointer and wheel events, and grabbed pixels. ChipStage holds a single chip and counts its
 * clicks; ChipRowInPage puts a row of chips inside a page that scrolls vertically, to see which of
 * the two takes a gesture. Positions are measured on the content rectangle, the visible plate,
 * because a chip's widget is larger by the bleed that holds its glow. The empty state is checked
 * for its choice of kanji, its centring and its single accessible text.
 */
#include "CardTestSupport.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChipRow.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAccessible>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;

// The colour is taken by value, so the caller's own keeps its alpha. The cast fits setAlphaF(),
// which takes a float in Qt 6.
QColor alpha(QColor c, qreal a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// The click callback captures this stage by pointer, so a stage must stay where it was built and
// not be copied or moved. The window owns the chip.
struct ChipStage {
    uitest::CursorAway away;
    QWidget window;
    Chip* chip;
    int clicks = 0;
    ChipStage(const QString& title, bool selected) {
        QCursor::setPos(QPoint(3000, 3000));
        window.resize(320, 120);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, Theme::canvas());
        window.setPalette(p);
        chip = new Chip(
            title, selected, [this] { ++clicks; }, &window);
        chip->move(20, 20);
        chip->resize(chip->sizeHint());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Rests the pointer on the bare window near its corner, so a stage starts out not hovered.
        QTest::mouseMove(&window, QPoint(300, 110));
    }
    void hover(bool on) {
        if (on) {
            QTest::mouseMove(chip, chip->contentRect().center());
        } else {
            QTest::mouseMove(&window, QPoint(300, 110));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(chip, &leave);
        }
    }
    // Reads the colour actually drawn, 4 pixels inside the left edge at mid height, where the
    // sample meets the plate and not the title.
    QColor plate() {
        const QImage image = window.grab().toImage();
        const QRect content = chip->contentRect().translated(chip->pos());
        return image.pixelColor(content.left() + 4, content.center().y());
    }
};

TEST(ChipTest, EachStateHasItsFillAndText) {
    struct Case {
        bool selected, hover;
        QColor fill, text;
    };
    // Selection wins over hover: the two selected rows expect the same colours. The selected row
    // at rest has to come before the hovered one, since the loop keeps its pixel for the next row
    // to compare with.
    const Case cases[] = {
        {true, false, alpha(Theme::accent(), 0.14), Theme::accent()},
        {true, true, alpha(Theme::accent(), 0.14), Theme::accent()},
        {false, true, Theme::raised2(), Theme::text()},
        {false, false, Theme::raised(), Theme::secondary()},
    };
    AppearanceGuard guard;
    QColor selectedRest;
    for (const Case& c : cases) {
        // Each case gets a new stage, so no hover or selection carries over from the row before.
        ChipStage stage(QStringLiteral("Near Mint"), c.selected);
        stage.hover(c.hover);
        EXPECT_EQ(stage.chip->fill(), c.fill);
        EXPECT_EQ(stage.chip->foreground(), c.text);
        const QColor plate = stage.plate();
        if (c.selected) {
            // The tint over the canvas, lit a little by the glow: and the same with the pointer.
            if (c.hover) {
                EXPECT_EQ(plate, selectedRest);
            } else {
                selectedRest = plate;
            }
            // Cyan over the canvas, brighter near the glowing outline.
            const QColor tint = uitest::over(c.fill, Theme::canvas());
            // Only a lower bound is set for green and blue, as the glow may brighten them by an
            // amount the test does not fix. The 2 allows for rounding.
            EXPECT_GE(plate.green(), tint.green() - 2);
            EXPECT_GE(plate.blue(), tint.blue() - 2);
            EXPECT_LT(plate.red(), plate.green() / 2);
        } else {
            // An unselected plate is compared with its fill directly, with 1 per channel for
            // rounding.
            EXPECT_TRUE(uitest::near(plate, c.fill, 1));
        }
    }
}

TEST(ChipTest, HoverSurvivesASelectionChangeAndAClickNeverSelects) {
    AppearanceGuard guard;
    ChipStage stage(QStringLiteral("Graded"), true);
    stage.hover(true);
    // The selection changes with the pointer still on the chip and no new Enter event, so the
    // hover colour must come from remembered state.
    stage.chip->setSelected(false);
    EXPECT_TRUE(stage.chip->isHovered());
    EXPECT_EQ(stage.chip->foreground(), Theme::text());
    QTest::mouseClick(stage.chip, Qt::LeftButton, {}, stage.chip->contentRect().center());
    EXPECT_EQ(stage.clicks, 1);
    // A click runs the callback and leaves the selection alone. Whoever owns the chip has to call
    // setSelected() in response.
    EXPECT_FALSE(stage.chip->isSelected());
    // Clicks on the glow around the plate do nothing.
    QTest::mouseClick(stage.chip, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(stage.clicks, 1);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(stage.chip);
    EXPECT_EQ(a->role(), QAccessible::Button);
    // The role stays Button, and the selection is exposed through the checkable and checked
    // states.
    EXPECT_TRUE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    stage.chip->setSelected(true);
    // The same interface object is asked again, so the state is read live and not fixed when the
    // interface was made.
    EXPECT_TRUE(a->state().checked);
}

TEST(ChipTest, AtLeastTwentyEightHighAndAsWideAsItsTitle) {
    // An empty title is the limiting case: the height must still reach 28, and the width is the
    // bare padding, 22.
    Chip empty(QString(), false, [] {});
    Chip shortTitle(QStringLiteral("NM"), false, [] {});
    Chip longTitle(QStringLiteral("Moderately Played, first edition"), false, [] {});
    for (Chip* chip : {&empty, &shortTitle, &longTitle}) {
        chip->resize(chip->sizeHint());
        EXPECT_GE(chip->contentRect().height(), 28);
    }
    EXPECT_GT(longTitle.sizeHint().width(), shortTitle.sizeHint().width() + 100);
    EXPECT_EQ(empty.contentRect().width(), 22);
}

TEST(ChipTest, ANewTitleIsMeasuredAgain) {
    Chip chip(QStringLiteral("Owned · 9"), false, [] {});
    Chip wider(QStringLiteral("Owned · 10000"), false, [] {});
    chip.setTitle(QStringLiteral("Owned · 10000"));
    EXPECT_EQ(chip.text(), QStringLiteral("Owned · 10000"));
    // A chip built with the longer title serves as the reference. Equal hints show that no width
    // measured for the old title is kept.
    EXPECT_EQ(chip.sizeHint(), wider.sizeHint());
}

// Given less than its width, a chip with a kept end cuts the rest of its title; one without keeps
// its whole width.
TEST(ChipTest, AKeptEndStaysWholeWhenTheChipNarrows) {
    const QString end = QStringLiteral(" · 1,234");
    const QString title = QStringLiteral("Graded slabs from the Saturday league") + end;
    Chip chip(title, false, [] {});
    // The kept end is a suffix of the title, so the text before it is the part that may shrink.
    chip.setKeptEnd(end);
    const QSize whole = chip.sizeHint();
    // A lower minimum is what lets a layout squeeze the chip at all.
    EXPECT_LT(chip.minimumSizeHint().width(), whole.width());
    const struct {
        const char* name;
        int width;
        bool cut;
    } cases[] = {
        {"whole", whole.width(), false},
        {"narrower", whole.width() - 60, true},
        {"its minimum", chip.minimumSizeHint().width(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.resize(c.width, whole.height());
        const QString shown = chip.shownText();
        EXPECT_EQ(shown == title, !c.cut) << shown.toStdString();
        // When cut, the ellipsis stands directly before the kept end, as in "Graded sl… · 1,234".
        // When whole, there is no ellipsis and the title just ends as it was given.
        EXPECT_TRUE(shown.endsWith(c.cut ? QStringLiteral("…") + end : end)) << shown.toStdString();
        // What is drawn fits the width given.
        EXPECT_LE(Chip(shown, false, [] {}).sizeHint().width(), c.width);
        // Shortening affects what is drawn, while text() goes on returning the full title.
        EXPECT_EQ(chip.text(), title);
    }

    Chip plain(title, false, [] {});
    EXPECT_EQ(plain.minimumSizeHint(), plain.sizeHint());
}

TEST(ChipRowTest, FirstItemAtTwentyFourAndTheWheelScrollsSideways) {
    std::vector<QString> titles;
    for (int i = 0; i < 14; ++i) titles.push_back(QStringLiteral("Rarity %1").arg(i));
    // The row calls the factory once for each title. It has no parent here, so the unique_ptr
    // below takes ownership.
    ChipRow* row = ChipRow::of(titles, [](const QString& t) { return new Chip(t, false, [] {}); });
    std::unique_ptr<ChipRow> owner(row);
    row->resize(400, row->sizeHint().height());
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row));
    ASSERT_EQ(row->views().size(), 14);
    // views() hands out plain widgets. The cast holds because the factory above makes nothing but
    // chips.
    auto* first = static_cast<Chip*>(row->views().front());
    auto* second = static_cast<Chip*>(row->views().at(1));
    const QPoint firstLeft = first->mapTo(row, first->contentRect().topLeft());
    EXPECT_EQ(firstLeft.x(), 24);
    // The gap of 8 is between the plates. The bleed around them does not count towards it.
    EXPECT_EQ(second->mapTo(row, second->contentRect().topLeft()).x(),
              firstLeft.x() + first->contentRect().width() + 8);
    // The glows keep their room above and below.
    EXPECT_EQ(row->bleed().top(), first->bleed().top());
    // If the first plate sat higher than its top bleed, the row would cut off the glow.
    EXPECT_GE(firstLeft.y(), first->bleed().top());
    EXPECT_EQ(row->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(row->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    EXPECT_EQ(row->horizontalScrollBar()->value(), 0);
    // An angle delta of -120 is one notch of a wheel, here on the x axis and with no pixel delta.
    // It goes to the viewport, where a scroll area takes its wheel events.
    QWheelEvent on(QPointF(50, 10), row->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(-120, 0),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row->viewport(), &on);
    const int scrolled = row->horizontalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    QWheelEvent back(QPointF(50, 10), row->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(120, 0),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row->viewport(), &back);
    EXPECT_LT(row->horizontalScrollBar()->value(), scrolled);

    ChipRow empty;
    // A row can be built without chips and given an empty list.
    empty.setViews({});
    EXPECT_TRUE(empty.views().isEmpty());
}

TEST(ChipRowTest, SpacingAndSideMarginAreTheCallersOrEightAndTwentyFour) {
    struct Case {
        std::optional<std::pair<int, int>> given;
        int spacing;
        int side;
    };
    for (const Case& c : {Case{std::nullopt, 8, 24}, Case{std::pair{6, 0}, 6, 0},
                          Case{std::pair{12, 24}, 12, 24}}) {
        const std::vector<QString> titles{QStringLiteral("Holo"), QStringLiteral("Reverse Holo")};
        const auto chip = [](const QString& t) { return new Chip(t, false, [] {}); };
        // With no pair given, the short call is used, so the first case tests the defaults of of()
        // itself.
        std::unique_ptr<ChipRow> row(
            c.given ? ChipRow::of(titles, chip, nullptr, c.given->first, c.given->second)
                    : ChipRow::of(titles, chip));
        EXPECT_EQ(row->itemSpacing(), c.spacing);
        EXPECT_EQ(row->sideMargins(), c.side);
        // At its hinted width the row has nothing to scroll, so positions are those of the layout.
        // In the width check below, 1 is added because QRect's right edge is the last pixel
        // inside, not the one after it.
        row->resize(row->sizeHint());
        row->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get()));
        auto* first = static_cast<Chip*>(row->views().front());
        auto* second = static_cast<Chip*>(row->views().at(1));
        const QPoint firstLeft = first->mapTo(row.get(), first->contentRect().topLeft());
        EXPECT_EQ(firstLeft.x(), c.side);
        EXPECT_EQ(second->mapTo(row.get(), second->contentRect().topLeft()).x(),
                  firstLeft.x() + first->contentRect().width() + c.spacing);
        // The trailing margin matches the leading one.
        EXPECT_EQ(row->sizeHint().width(),
                  second->mapTo(row.get(), second->contentRect().topRight()).x() + 1 + c.side);
    }
}

// A page that scrolls vertically with a chip row near its top, part way down already.
struct ChipRowInPage {
    QScrollArea page;
    ChipRow* row;
    int clicks = 0;
    explicit ChipRowInPage(int chips) {
        std::vector<QString> titles;
        for (int i = 0; i < chips; ++i) titles.push_back(QStringLiteral("Printing %1").arg(i));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addSpacing(60);
        row = ChipRow::of(
            titles, [this](const QString& t) { return new Chip(t, false, [this] { ++clicks; }); });
        layout->addWidget(row);
        // The tall space below the row gives the page something to scroll in a window 300 high.
        layout->addSpacing(1500);
        page.setWidgetResizable(true);
        page.setWidget(content);
        page.resize(420, 300);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Starting at 40 leaves room to scroll up as well as down. The row has at least 60 above
        // it, so it stays in view, 20 or more from the top.
        page.verticalScrollBar()->setValue(40);
    }
    // As the window system delivers it: to the chip under the pointer, free to travel up.
    void wheel(QPoint pixels, QPoint angle) {
        QWidget* chip = row->views().front();
        const QPointF at = QRectF(chip->rect()).center();
        QWheelEvent event(at, chip->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Qt passes a wheel event on to the parent widgets only if it is marked spontaneous.
        // sendEvent() would clear the mark, hence the direct call to notify(); without both, the
        // event would stop at the chip and never reach the row or the page.
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::instance()->notify(chip, &event);
    }
    // A mouse event at `global` to the widget the press went to.
    static void mouse(QEvent::Type type, QWidget* to, QPointF global, Qt::MouseButtons buttons) {
        // A move reports no button of its own; what is held down travels in `buttons`, which is
        // empty on release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The local position is worked out from the global one at the time of sending. A chip that
        // has moved with its row since the press therefore still gets the right coordinates.
        QMouseEvent event(type, to->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::instance()->notify(to, &event);
    }
};

TEST(ChipRowTest, AWheelTheRowCannotFollowScrollsThePage) {
    enum class Start { fits, atStart, atEnd };
    struct Case {
        const char* name;
        Start start;
        QPoint pixels, angle;
        bool rowMoves;
        int pageMoves;  // -1 up, 0 not, 1 down
    };
    // A null pixel delta stands for a mouse wheel, which reports angles alone. The trackpad rows
    // carry both.
    const QPoint none;
    // A vertical wheel goes to the page wherever the row stands, and a sideways one never moves
    // the page, even when the row has no way to go. In the last row the slight x of 2 could move
    // the row back from its end, but y is the larger part, so the whole gesture goes to the page.
    const Case cases[] = {
        {"a row that fits, wheel down", Start::fits, none, {0, -120}, false, 1},
        {"a row that fits, wheel up", Start::fits, none, {0, 120}, false, -1},
        {"a row that fits, trackpad down", Start::fits, {0, -30}, {0, -120}, false, 1},
        {"a row that fits, sideways", Start::fits, none, {-120, 0}, false, 0},
        {"at the start, wheel down scrolls the page", Start::atStart, none, {0, -120}, false, 1},
        {"at the start, trackpad down", Start::atStart, {0, -30}, {0, -120}, false, 1},
        {"at the start, wheel up", Start::atStart, none, {0, 120}, false, -1},
        {"at the start, sideways on", Start::atStart, none, {-120, 0}, true, 0},
        {"at the start, sideways back", Start::atStart, none, {120, 0}, false, 0},
        {"at the end, wheel down", Start::atEnd, none, {0, -120}, false, 1},
        {"at the end, sideways back", Start::atEnd, none, {120, 0}, true, 0},
        {"at the end, trackpad down, aslant", Start::atEnd, {2, -30}, {2, -120}, false, 1},
    };
    for (const Case& c : cases) {
        // Two chips fit in a page 420 wide and twenty do not. The assertion below confirms this,
        // since the cases mean nothing otherwise.
        ChipRowInPage stage(c.start == Start::fits ? 2 : 20);
        QScrollBar* sideways = stage.row->horizontalScrollBar();
        ASSERT_EQ(sideways->maximum() > 0, c.start != Start::fits) << c.name;
        if (c.start == Start::atEnd) sideways->setValue(sideways->maximum());
        const int rowBefore = sideways->value();
        const int pageBefore = stage.page.verticalScrollBar()->value();
        stage.wheel(c.pixels, c.angle);
        EXPECT_EQ(sideways->value() != rowBefore, c.rowMoves) << c.name;
        const int pageAfter = stage.page.verticalScrollBar()->value();
        // Reduces the movement to its sign, so the size of a scroll step does not matter: from 40
        // to 100 gives 1 - 0 = 1, and from 40 to 10 gives 0 - 1 = -1.
        EXPECT_EQ((pageAfter > pageBefore) - (pageAfter < pageBefore), c.pageMoves) << c.name;
    }
}

// A drag over a chip moves the row with the pointer and clicks nothing; a press without one
// still clicks.
TEST(ChipRowTest, ADragMovesTheRowAndClicksNothing) {
    ChipRowInPage stage(20);
    QScrollBar* sideways = stage.row->horizontalScrollBar();
    auto* chip = static_cast<Chip*>(stage.row->views().at(1));
    const QPointF start = chip->mapToGlobal(QRectF(chip->rect()).center());
    ChipRowInPage::mouse(QEvent::MouseButtonPress, chip, start, Qt::LeftButton);
    // Twelve moves of 10 take the pointer 120 to the left. The events go to the pressed chip
    // throughout, as Qt does while a button is held.
    for (int dx = 10; dx <= 120; dx += 10)
        ChipRowInPage::mouse(QEvent::MouseMove, chip, start - QPointF(dx, 0), Qt::LeftButton);
    ChipRowInPage::mouse(QEvent::MouseButtonRelease, chip, start - QPointF(120, 0), Qt::NoButton);
    // The row follows one to one: 120 of pointer travel is 120 of scroll, with nothing lost to the
    // distance that tells a drag from a click.
    EXPECT_EQ(sideways->value(), 120);
    EXPECT_EQ(stage.page.verticalScrollBar()->value(), 40);
    EXPECT_EQ(stage.clicks, 0);
    // The chip received the press, so it has to be let go when the drag takes over, or it would
    // stay drawn as pressed.
    EXPECT_FALSE(chip->isDown());

    // The position is taken again, because the chip now lies 120 further left than at the first
    // press.
    const QPointF at = chip->mapToGlobal(QRectF(chip->rect()).center());
    ChipRowInPage::mouse(QEvent::MouseButtonPress, chip, at, Qt::LeftButton);
    // A shift of 1 is within the tremor of a normal click, so it must neither start a drag nor
    // move the row.
    ChipRowInPage::mouse(QEvent::MouseMove, chip, at + QPointF(1, 0), Qt::LeftButton);
    ChipRowInPage::mouse(QEvent::MouseButtonRelease, chip, at + QPointF(1, 0), Qt::NoButton);
    EXPECT_EQ(stage.clicks, 1);
    EXPECT_EQ(sideways->value(), 120);
}

// Scrolled so that an item straddles a side margin, nothing is drawn in the margins: the part
// outside the strip is cut.
TEST(ChipRowTest, OnceScrolledAPartShownItemIsCutAtTheSideMargin) {
    ChipRowInPage stage(20);
    ChipRow* row = stage.row;
    const int side = row->sideMargins();
    QWidget* chip = row->views().at(4);
    // The plate's place on the strip does not change with scrolling. At scroll value v it shows at
    // left - v, so a value of left - at puts it exactly at `at`.
    const int left = chip->mapTo(row->strip(), contentRectOf(chip).topLeft()).x();
    // With the default side margin of 24, the plate starts at 12, half way into the margin, and
    // then at 23, with a single pixel over the edge.
    for (const int at : {side / 2, side - 1}) {
        SCOPED_TRACE(at);
        row->horizontalScrollBar()->setValue(left - at);
        ASSERT_EQ(chip->mapTo(row, contentRectOf(chip).topLeft()).x(), at);
        const QImage shot = row->grab().toImage();
        // A row without chips, of the same size and under the same page, gives the bare
        // background. A pixel that differs from it was drawn by a chip.
        ChipRow empty(&stage.page);
        empty.resize(row->size());
        const QImage ground = empty.grab().toImage();
        int inMargins = 0;
        int inside = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixel(x, y) == ground.pixel(x, y)) continue;
                (x < side || x >= shot.width() - side ? inMargins : inside) += 1;
            }
        EXPECT_EQ(inMargins, 0);
        // Guards against passing for the wrong reason: a grab with no chips in it would also leave
        // the margins clean.
        EXPECT_GT(inside, 0);
    }
}

TEST(EmptyStateTest, TheKanjiIsTheFirstRuleThatMatches) {
    // The order of the rules shows in the first row: the name starts with "lock" but contains
    // "stack", and the stack rule wins. Matching is case sensitive, so "Stack" falls through to
    // the same default as an unknown or empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"lock.rectangle.stack", "空"},
        {"lock", "制限"},
        {"lock.fill", "制限"},
        {"heart", "注目"},
        {"heart.slash", "注目"},
        {"magnifyingglass", "検索"},
        {"wifi.exclamationmark", "圏外"},
        {"rectangle.portrait", "圏外"},
        {"Stack", "圏外"},
        {"", "圏外"},
    };
    for (const auto& [symbol, kanji] : cases) {
        EXPECT_EQ(EmptyState::kanji(QString::fromUtf8(symbol)), QString::fromUtf8(kanji)) << symbol;
    }
}

TEST(EmptyStateTest, CentredAtMostFiveFortyWideAndReadAsOne) {
    EmptyState state(QStringLiteral("Nothing here"),
                     QStringLiteral("Add cards from a set or from search, and they will show up "
                                    "here with their prices and their changes over the week."),
                     QStringLiteral("rectangle.stack"));
    // The bleed is kept for the narrow case below, where it is taken off the panel's width.
    const QMargins bleed = state.panel()->bleed();
    state.resize(1200, 800);
    state.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&state));
    const QRect panel = state.panel()->contentRect().translated(state.panel()->pos());
    // The limit of 540 applies to the visible panel; the widget is wider by its bleed.
    EXPECT_EQ(panel.width(), 540);
    // One pixel is allowed because QRect rounds its centre down: a panel of 540 in 1200 spans 330
    // to 869, and its centre comes out as 599.
    EXPECT_LE(std::abs(panel.center().x() - 600), 1);
    EXPECT_LE(std::abs(panel.center().y() - 400), 1);
    EXPECT_EQ(state.titleText()->neonText().format().text, "NOTHING HERE");
    EXPECT_EQ(state.plate()->text(), "空");
    // The message wraps within 480 of text width.
    EXPECT_LE(state.messageLabel()->width(), 480);
    // More than two line heights means at least three lines, so the message did wrap instead of
    // being cut.
    EXPECT_GT(state.messageLabel()->height(), 2 * state.messageLabel()->fontMetrics().height());

    state.resize(360, 800);
    // Lets pending layout work run before the new sizes are read.
    QCoreApplication::processEvents();
    // Below the limit the panel's widget fills the window, bleed included, and the visible part is
    // what remains.
    EXPECT_EQ(state.panel()->width(), 360);
    EXPECT_EQ(state.panel()->contentRect().width(), 360 - bleed.left() - bleed.right());

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&state);
    EXPECT_EQ(a->childCount(), 0);
    // Title and message are joined with a comma into one name. The title keeps the case it was
    // given here, although it is drawn in capitals.
    EXPECT_TRUE(a->text(QAccessible::Name).startsWith("Nothing here, Add cards"));
}

TEST(EmptyStateTest, WithoutAMessageStillShowsItsTitle) {
    // A null message must not collapse the layout: the hints, the panel and the title still need a
    // height above zero.
    EmptyState state(QStringLiteral("Sign in"), QString(), QStringLiteral("lock"));
    EXPECT_GT(state.sizeHint().height(), 0);
    EXPECT_GT(state.minimumSizeHint().height(), 0);
    state.resize(800, 400);
    state.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&state));
    EXPECT_GT(state.panel()->height(), 0);
    EXPECT_GT(state.titleText()->height(), 0);
}

}  // namespace
}  // namespace marrowby
