#include "MarrowbyUI/Theme/MarrowbyStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QMetaEnum>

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

}  // namespace
}  // namespace marrowby
