#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

QAccessibleInterface* accessible(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(iface, nullptr);
    return iface;
}

TEST(AccessibilityTest, HeadingsReadInTheCallersCase) {
    GlitchText glitch(QStringLiteral("Slow down"), Theme::display(28, FontWeight::bold),
                      Theme::text(), true);
    QAccessibleInterface* g = accessible(&glitch);
    EXPECT_EQ(g->role(), QAccessible::Heading);
    EXPECT_EQ(g->text(QAccessible::Name), "Slow down");
    EXPECT_EQ(g->childCount(), 0);

    SignHeader header(QStringLiteral("Your copies"), QStringLiteral("コピー"), Theme::accent(),
                      new QPushButton(QStringLiteral("Edit")));
    header.show();
    QAccessibleInterface* h = accessible(&header);
    QStringList names;
    QList<QAccessible::Role> roles;
    for (int i = 0; i < h->childCount(); ++i) {
        names << h->child(i)->text(QAccessible::Name);
        roles << h->child(i)->role();
    }
    // The title and the trailing button; the plate and the rule are painted and say nothing.
    EXPECT_EQ(names, QStringList({"Your copies", "Edit"}));
    EXPECT_EQ(roles, (QList<QAccessible::Role>{QAccessible::Heading, QAccessible::Button}));
}

TEST(AccessibilityTest, BrandMarkAndGameTagAreSingleNamedElements) {
    for (const bool kana : {false, true}) {
        BrandMark mark(24, kana);
        QAccessibleInterface* m = accessible(&mark);
        EXPECT_EQ(m->text(QAccessible::Name), "Tesmira");
        EXPECT_EQ(m->role(), QAccessible::StaticText);
        EXPECT_EQ(m->childCount(), 0);
    }
    GameTag tag(QStringLiteral("onepiece"), true);
    QAccessibleInterface* t = accessible(&tag);
    EXPECT_EQ(t->text(QAccessible::Name), "One Piece");
    EXPECT_EQ(t->role(), QAccessible::StaticText);
    EXPECT_EQ(t->childCount(), 0);
}

TEST(AccessibilityTest, GameChipIsACheckableButtonNamedAfterItsGame) {
    int runs = 0;
    GameChip magic(QStringLiteral("mtg"), QStringLiteral("Only Magic"), false, [&] { ++runs; });
    QAccessibleInterface* m = accessible(&magic);
    EXPECT_EQ(m->role(), QAccessible::Button);
    EXPECT_EQ(m->text(QAccessible::Name), "Magic: The Gathering");
    EXPECT_TRUE(m->state().checkable);
    EXPECT_FALSE(m->state().checked);
    magic.setSelected(true);
    EXPECT_TRUE(m->state().checked);
    ASSERT_NE(m->actionInterface(), nullptr);
    m->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(runs, 1);

    GameChip all(std::nullopt, std::nullopt, true, [] {});
    QAccessibleInterface* a = accessible(&all);
    EXPECT_EQ(a->text(QAccessible::Name), "All games");
    EXPECT_TRUE(a->state().checked);
}

TEST(AccessibilityTest, KanaPlatesAreHidden) {
    KanaPlate plate(QStringLiteral("テスミラ"), Theme::magenta());
    QAccessibleInterface* p = accessible(&plate);
    EXPECT_TRUE(p->state().invisible);
    EXPECT_TRUE(p->text(QAccessible::Name).isEmpty());
}

}  // namespace
}  // namespace marrowby
