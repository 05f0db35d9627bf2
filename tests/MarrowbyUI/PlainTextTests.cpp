// Texts from outside on the shared components are shown as they are, never read as markup.
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "qt/PlainText.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using test::shownToolTip;
using test::showsLiterally;

TEST(PlainText, LiteralTextShowsAsItIsWhereQtReadsMarkup) {
    const QString texts[] = {
        QStringLiteral("Ember Tide"),
        QStringLiteral("a < b & c > d"),
        QStringLiteral("<b>bold</b><img src=\"x.png\">"),
        QStringLiteral("Set <i>one</i>"),
        QStringLiteral("&lt;b&gt; and &amp;"),
        QStringLiteral("<b>two</b>\nlines"),
        QStringLiteral("<p>a  paragraph</p>"),
        QStringLiteral("  Ember <i>Tide</i>  "),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(shownToolTip(literalText(text)), text) << text.toStdString();
    }
    // A text Qt would not read as markup stays as it is.
    for (const QString& text : {QStringLiteral("Ember Tide"), QStringLiteral("a < b"),
                                QStringLiteral("R&D \"binder\"")}) {
        EXPECT_EQ(literalText(text), text) << text.toStdString();
    }
}

TEST(PlainText, AnEmptyStateShowsItsMessageAsItIs) {
    const QString message = QStringLiteral("Server error 500: <b>down</b><img src=\"x.png\">");
    EmptyState state(QStringLiteral("Couldn't load this set"), message,
                     QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(state.messageLabel()->text(), message);
    EXPECT_TRUE(showsLiterally(*state.messageLabel()));
}

}  // namespace
}  // namespace marrowby
