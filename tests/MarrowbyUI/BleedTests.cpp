#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// Where a widget's content lies in its parent.
QRect placed(const QWidget* widget) {
    return contentRectOf(widget).translated(widget->pos());
}

TEST(BleedItemTest, LaysComponentsOutByTheirContent) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    auto* plain = new QLabel(QStringLiteral("Plain text"));
    column->addWidget(plain);
    auto* title = NeonLabel::sectionTitle(QStringLiteral("Glowing"));
    addByContent(column, title, Qt::AlignLeft);
    auto* header = new SignHeader(QStringLiteral("Full width"), std::nullopt, Theme::accent());
    addByContent(column, header);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* first = new GameChip(QStringLiteral("mtg"), std::nullopt, false, [] {});
    auto* second = new GameChip(QStringLiteral("lorcana"), std::nullopt, false, [] {});
    addByContent(row, first);
    addByContent(row, second);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    page.resize(600, 400);
    page.show();

    EXPECT_EQ(title->parentWidget(), &page);
    EXPECT_TRUE(title->isVisible());
    // Content edges line up with plain widgets; spacings are between contents.
    EXPECT_EQ(placed(title).left(), plain->geometry().left());
    EXPECT_EQ(placed(title).top(), plain->geometry().bottom() + 1 + 10);
    EXPECT_EQ(placed(title).size(), title->sizeHint().shrunkBy(title->bleed()));
    EXPECT_EQ(placed(header).left(), 24);
    EXPECT_EQ(placed(header).width(), 600 - 2 * 24);
    EXPECT_EQ(placed(second).left(), placed(first).right() + 1 + 8);
    EXPECT_EQ(placed(first).height(), 30);
    // The bleed overlaps the spacing instead of widening it.
    EXPECT_LT(title->geometry().top(), plain->geometry().bottom() + 10);
}

}  // namespace
}  // namespace marrowby
