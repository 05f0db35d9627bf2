/*
 * Checks two small text widgets by constructing them directly and reading back their state. The
 * label tests compare what is drawn with what the label reports as its text. The link tests send
 * mouse, key and enter or leave events, then look at a counter raised by the action, the
 * accessible name and the cursor.
 */
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Components/NeonLink.h"

#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(FieldLabel, ShowsItsCaptionInCapitalsAsAHeading) {
    struct Case {
        QString text;
        QString shown;
    };
    // Capitals can be longer than the caption: the sharp s becomes SS, so six letters turn into
    // seven. An empty caption stays empty.
    for (const Case& c : {Case{QStringLiteral("Skipped lines"), QStringLiteral("SKIPPED LINES")},
                          Case{QStringLiteral("Stra\u00DFe"), QStringLiteral("STRASSE")},
                          Case{QString(), QString()}}) {
        FieldLabel label(c.text);
        EXPECT_EQ(label.neonText().format().text, c.shown);
        // Only the drawn text is in capitals; text() and the accessible name keep the caption as
        // given.
        EXPECT_EQ(label.text(), c.text);
        EXPECT_EQ(label.accessibleName(), c.text);
        EXPECT_TRUE(label.isHeading());
        const QFont font = label.neonText().format().font;
        EXPECT_EQ(font.pixelSize(), 12);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        EXPECT_EQ(font.letterSpacing(), 1);
        EXPECT_EQ(label.neonText().format().colour, Theme::tertiary());
    }
}

TEST(NeonLink, ClickRunsTheActionAndTheTitleIsShownAsGiven) {
    int runs = 0;
    NeonLink link(QStringLiteral("About & data sources"), [&] { ++runs; });
    // The link is not shown yet, so it is sized by hand before the click is aimed at its centre.
    link.resize(link.sizeHint());
    QTest::mouseClick(&link, Qt::LeftButton, {}, link.rect().center());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(link.title(), QLatin1String("About & data sources"));
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.font().pixelSize(), 12);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&link);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QLatin1String("About & data sources"));

    NeonLink inert(QStringLiteral("Terms"), {});
    inert.resize(inert.sizeHint());
    // There is no assertion here: the check is that the click returns normally with an empty
    // action.
    QTest::mouseClick(&inert, Qt::LeftButton, {}, inert.rect().center());  // no action: nothing

    // "&" is text, not a mnemonic: Alt+D does not click it.
    link.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
    QTest::keyClick(&link, Qt::Key_D, Qt::AltModifier);
    // Still 1 from the earlier mouse click, so the key press added no run.
    EXPECT_EQ(runs, 1);
}

TEST(NeonLink, PointingHandOnlyWhileThePointerIsOver) {
    NeonLink link(QStringLiteral("Privacy"), [] {});
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers at once, so both events have been handled before the override cursor is
    // read.
    QApplication::sendEvent(&link, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    // The hand is the widget's own cursor: nothing is left pushed on the application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace marrowby
