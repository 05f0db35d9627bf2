#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;

QColor rgb(quint32 hex) {
    return Theme::rgb(hex);
}
QColor alpha(QColor c, qreal a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}
const QColor kClear(Qt::transparent);

// A shown window with one button at (20, 20), for real pointer events.
template <class Button>
struct Stage {
    QWidget window;
    Button* button;
    explicit Stage(const QString& text) {
        // Start with the pointer away from where the window will be.
        QCursor::setPos(QPoint(2000, 2000));
        window.resize(320, 160);
        button = new Button(text, &window);
        button->move(20, 20);
        button->resize(button->sizeHint());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, QPoint(300, 150));
    }
    void hover(bool on) {
        if (on) {
            QTest::mouseMove(button, button->contentRect().center());
        } else {
            QTest::mouseMove(&window, QPoint(300, 150));
        }
    }
    // A pixel of the plate between its left edge and the text.
    QColor plate() {
        const QImage image = window.grab().toImage();
        const QRect content = button->contentRect().translated(button->pos());
        return image.pixelColor(content.left() + 4, content.center().y());
    }
};

TEST(ChromeButtonTest, TagColoursFollowTheStateTable) {
    struct Case {
        bool enabled;
        bool hover;
        ChromeButton::Look look;
    };
    const Case cases[] = {
        {true, false, {Theme::tagInk(), Theme::tag(), QColor(), Theme::tag()}},
        {true, true, {Theme::tagInk(), rgb(0xFFF07A), QColor(), Theme::tag()}},
        {false, false, {Theme::tertiary(), Theme::raised(), QColor(), kClear}},
        {false, true, {Theme::tertiary(), Theme::raised(), QColor(), kClear}},
    };
    AppearanceGuard guard;
    for (const Case& c : cases) {
        Stage<TagButtonStyle> stage(QStringLiteral("Save"));
        stage.button->setEnabled(c.enabled);
        stage.hover(c.hover);
        EXPECT_EQ(stage.button->isHovered(), c.hover);
        EXPECT_EQ(stage.button->look(), c.look) << c.enabled << c.hover;
        // The plate is opaque: the pixel is the fill itself.
        EXPECT_TRUE(uitest::near(stage.plate(), c.look.fill, 1)) << c.enabled << c.hover;
    }
}

TEST(ChromeButtonTest, GlassColoursFollowTheStateTable) {
    struct Case {
        bool enabled;
        bool hover;
        ChromeButton::Look look;
    };
    const Case cases[] = {
        {true, false, {Theme::accent(), kClear, Theme::accent(), Theme::accent()}},
        {true,
         true,
         {Theme::accent(), alpha(Theme::accent(), 0.12), Theme::accent(), Theme::accent()}},
        {false, false, {Theme::tertiary(), kClear, alpha(Theme::tertiary(), 0.6), kClear}},
        {false, true, {Theme::tertiary(), kClear, alpha(Theme::tertiary(), 0.6), kClear}},
    };
    AppearanceGuard guard;
    QColor restingPlate;
    QColor hoveredPlate;
    for (const Case& c : cases) {
        Stage<GlassButtonStyle> stage(QStringLiteral("Cancel"));
        stage.button->setEnabled(c.enabled);
        stage.hover(c.hover);
        EXPECT_EQ(stage.button->look(), c.look) << c.enabled << c.hover;
        const QColor plate = stage.plate();
        if (!c.enabled) {
            // Clear and without glow: the window shows through unchanged.
            EXPECT_TRUE(uitest::near(plate, Theme::canvas(), 0)) << plate.name().toStdString();
        } else if (c.hover) {
            hoveredPlate = plate;
        } else {
            restingPlate = plate;
        }
    }
    // The hover tint (and its own glow) makes the plate more cyan than at rest.
    EXPECT_GT(hoveredPlate.green(), restingPlate.green() + 10);
    EXPECT_GT(hoveredPlate.blue(), restingPlate.blue() + 10);
    EXPECT_GT(hoveredPlate.green() - restingPlate.green(), hoveredPlate.red() - restingPlate.red());
}

TEST(ChromeButtonTest, AButtonEnabledUnderThePointerShowsHover) {
    AppearanceGuard guard;
    Stage<TagButtonStyle> stage(QStringLiteral("Buy"));
    stage.button->setEnabled(false);
    stage.hover(true);
    EXPECT_TRUE(uitest::near(stage.plate(), Theme::raised(), 1));
    stage.button->setEnabled(true);
    EXPECT_TRUE(stage.button->isHovered());
    EXPECT_TRUE(uitest::near(stage.plate(), rgb(0xFFF07A), 1));
}

TEST(ChromeButtonTest, CutCornersTakeClicksTheBleedDoesNot) {
    Stage<TagButtonStyle> stage(QStringLiteral("Go"));
    QSignalSpy clicks(stage.button, &QAbstractButton::clicked);
    const QRect content = stage.button->contentRect();
    QTest::mouseClick(stage.button, Qt::LeftButton, {}, content.topLeft() + QPoint(1, 1));
    QTest::mouseClick(stage.button, Qt::LeftButton, {}, content.bottomRight() - QPoint(1, 1));
    EXPECT_EQ(clicks.count(), 2);
    QTest::mouseClick(stage.button, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(stage.button, Qt::LeftButton, {},
                      QPoint(content.center().x(), stage.button->height() - 2));
    EXPECT_EQ(clicks.count(), 2);
}

TEST(ChromeButtonTest, PressScalesUnlessReduceMotion) {
    AppearanceGuard guard;
    Stage<GlassButtonStyle> stage(QStringLiteral("Press"));
    PressStyle* press = stage.button->pressStyle();
    const QPoint centre = stage.button->contentRect().center();

    QTest::mousePress(stage.button, Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(press->targetScale(), PressStyle::pressedScale);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return qFuzzyCompare(press->scale(), PressStyle::pressedScale); }, 10'000));
    QTest::mouseRelease(stage.button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(press->scale(), 1.0); }, 10'000));

    Appearance::shared().setReduceMotion(true);
    QTest::mousePress(stage.button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(stage.button->isDown());
    EXPECT_DOUBLE_EQ(press->targetScale(), 1.0);
    // No easing runs that could move the scale afterwards.
    auto* easing = press->findChild<QAbstractAnimation*>();
    ASSERT_NE(easing, nullptr);
    EXPECT_EQ(easing->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(press->scale(), 1.0);
    QTest::mouseRelease(stage.button, Qt::LeftButton, {}, centre);
}

TEST(ChromeButtonTest, HoverAndPressFramesDoNoNewBlur) {
    AppearanceGuard guard;
    Stage<TagButtonStyle> stage(QStringLiteral("Frames"));
    // First visit of each state may blur once.
    (void)stage.plate();
    stage.hover(true);
    (void)stage.plate();
    stage.hover(false);
    const quint64 before = NeonGlow::misses();
    for (int i = 0; i < 3; ++i) {
        stage.hover(true);
        (void)stage.plate();
        stage.hover(false);
        (void)stage.plate();
    }
    const QPoint centre = stage.button->contentRect().center();
    QTest::mousePress(stage.button, Qt::LeftButton, {}, centre);
    // The press eases in frames, stepped by hand: one at each quarter of its time.
    auto* easing = stage.button->pressStyle()->findChild<QAbstractAnimation*>();
    ASSERT_NE(easing, nullptr);
    ASSERT_EQ(easing->state(), QAbstractAnimation::Running);
    easing->pause();
    for (int i = 1; i <= 4; ++i) {
        easing->setCurrentTime(PressStyle::durationMs * i / 4);
        (void)stage.plate();
    }
    QTest::mouseRelease(stage.button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(NeonGlow::misses(), before);
}

TEST(ChromeButtonTest, TextIsShownInCapitalsButNamedInTheCallersCase) {
    Stage<TagButtonStyle> lower(QStringLiteral("add to collection"));
    Stage<TagButtonStyle> upper(QStringLiteral("ADD TO COLLECTION"));
    EXPECT_EQ(lower.button->size(), upper.button->size());
    EXPECT_EQ(lower.button->grab().toImage(), upper.button->grab().toImage());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(lower.button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "add to collection");
    EXPECT_EQ(iface->role(), QAccessible::Button);
}

TEST(ChromeButtonTest, ContentIsAtLeast32HighWithNoVerticalPadding) {
    for (const qreal padding : {TagButtonStyle::padding, GlassButtonStyle::padding}) {
        std::unique_ptr<ChromeButton> button;
        if (padding == TagButtonStyle::padding) {
            button = std::make_unique<TagButtonStyle>(QStringLiteral("Ok"));
        } else {
            button = std::make_unique<GlassButtonStyle>(QStringLiteral("Ok"));
        }
        button->resize(button->sizeHint());
        const QRect content = button->contentRect();
        EXPECT_EQ(content.height(), 32);
        QFont font = Theme::display(13, FontWeight::bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        const qreal text = QFontMetricsF(font).horizontalAdvance(QStringLiteral("OK"));
        EXPECT_NEAR(content.width(), text + 2 * padding, 1);
    }
}

TEST(ChromeButtonTest, WorksAsTheDefaultButtonOfAButtonBox) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QDialogButtonBox(&dialog);
    auto* save = new TagButtonStyle(QStringLiteral("Save"));
    auto* cancel = new GlassButtonStyle(QStringLiteral("Cancel"));
    box->addButton(save, QDialogButtonBox::AcceptRole);
    box->addButton(cancel, QDialogButtonBox::RejectRole);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    save->setDefault(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
}

}  // namespace
}  // namespace marrowby
