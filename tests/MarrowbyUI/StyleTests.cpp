#include "MarrowbyUI/Theme/MarrowbyStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMetaEnum>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

TEST(MarrowbyStyleTest, PaletteSetsEveryRoleInAllThreeGroups) {
    const QPalette palette = MarrowbyStyle::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole) continue;
            EXPECT_TRUE(palette.isBrushSet(group, static_cast<QPalette::ColorRole>(role)))
                << "group " << group << " role " << role;
        }
    }
}

TEST(MarrowbyStyleTest, PaletteComesFromTheTheme) {
    const QPalette p = MarrowbyStyle::palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), Theme::canvas());
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), Theme::surface());
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Button), Theme::raised());
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), Theme::accent());
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::WindowText), Theme::text());
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        EXPECT_EQ(p.color(QPalette::Disabled, role), Theme::tertiary()) << role;
    }
}

TEST(MarrowbyStyleTest, InstalledOverFusionWithItsPaletteAndFace) {
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_NE(qobject_cast<MarrowbyStyle*>(style), nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::canvas());
    EXPECT_EQ(QApplication::font().family(), "Chakra Petch Medium");
}

// The mean of one channel over the image.
double meanOf(const QImage& image, int (*channel)(QRgb)) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += channel(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

TEST(MarrowbyStyleTest, ACheckedToolbarToggleIsPlainlyOn) {
    QToolBar bar;
    auto* toggle = new QToolButton;
    toggle->setCheckable(true);
    toggle->setText(QStringLiteral("Check Off Cards"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar.addWidget(toggle);
    bar.show();
    const QImage off = toggle->grab().toImage();
    toggle->setChecked(true);
    const QImage on = toggle->grab().toImage();
    ASSERT_EQ(off.size(), on.size());
    // Tinted with the accent: far more green and blue, not a level or two.
    EXPECT_GT(meanOf(on, qGreen) - meanOf(off, qGreen), 25);
    EXPECT_GT(meanOf(on, qBlue) - meanOf(off, qBlue), 25);
    // Outlined in the accent.
    EXPECT_EQ(QColor(on.pixel(0, on.height() / 2)).rgb(), Theme::accent().rgb());
}

// The share of pixels a pixmap draws on.
double coverage(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
    return double(drawn) / (image.width() * image.height());
}

TEST(MarrowbyStyleTest, TheClearAndOverflowButtonsDrawTheBundledSymbols) {
    for (const auto which :
         {QStyle::SP_LineEditClearButton, QStyle::SP_ToolBarHorizontalExtensionButton}) {
        const QIcon icon = QApplication::style()->standardIcon(which);
        ASSERT_FALSE(icon.isNull()) << which;
        for (const auto mode : {QIcon::Normal, QIcon::Disabled}) {
            const QPixmap pixmap = icon.pixmap(QSize(16, 16), 1.0, mode);
            ASSERT_EQ(pixmap.size(), QSize(16, 16)) << which;
            // Visible, and a symbol rather than a filled square.
            EXPECT_GT(coverage(pixmap), 0.05) << which << " " << mode;
            EXPECT_LT(coverage(pixmap), 0.6) << which << " " << mode;
        }
    }
}

}  // namespace
}  // namespace marrowby
