/*
 * Builds the component widgets directly, gives them chosen sizes and compares their geometry, text
 * and colours with the theme. Layout checks read size hints and child rectangles after a resize,
 * while the shadow and panel checks render a widget to an image and look at single pixels. Several
 * widgets carry a bleed, a margin outside their content rectangle, so positions are taken from the
 * content and not from the widget's edges. The appearance settings are shared by the process, so
 * the tests that change them hold an AppearanceGuard.
 */
#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Components/WrappingLabel.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using uitest::AppearanceGuard;

TEST(KanaPlateTest, FixedSizeThatGrowsWithItsText) {
    // The trailing underscores are there because short and long are C++ keywords.
    KanaPlate short_(QStringLiteral("ロ"), Theme::magenta());
    KanaPlate long_(QStringLiteral("ロルカナ・ワンピース・マジック"), Theme::magenta());
    EXPECT_EQ(short_.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // Fifteen characters against one, but both widths include the same fixed padding, so the ratio
    // stays well below 15. With 12 px glyphs it would be 15 × 13.5 + 12 = 214.5 against 25.5, a
    // little over 8.
    EXPECT_GT(long_.sizeHint().width(), short_.sizeHint().width() * 5);
    EXPECT_EQ(long_.sizeHint().height(), short_.sizeHint().height());
    // Padding 6 × 2 around the kana face at 12 px.
    const NeonText text = KanaPlate::art(QStringLiteral("ロ"), Theme::magenta());
    QFont kana = Theme::kana(12);
    // The expected font needs the same 1.5 px letter spacing as the plate, because
    // horizontalAdvance() counts it and the width below is compared exactly.
    kana.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    const QFontMetricsF metrics(kana);
    // Padding counts on both sides: 2 above and below makes 4, 6 left and right makes 12.
    EXPECT_DOUBLE_EQ(text.size().height(), metrics.height() + 4);
    EXPECT_DOUBLE_EQ(text.size().width(), metrics.horizontalAdvance(QStringLiteral("ロ")) + 12);
}

TEST(SignHeaderTest, PlateColourFollowsTheHeaderColour) {
    struct Case {
        QColor colour;
        bool kana;
        QColor plate;
    };
    // Accent is the exception, its plate turns magenta; the other two header colours pass to the
    // plate unchanged.
    const Case cases[] = {
        {Theme::accent(), true, Theme::magenta()},
        {Theme::tag(), true, Theme::tag()},
        {Theme::violet(), true, Theme::violet()},
    };
    for (const Case& c : cases) {
        SignHeader header(QStringLiteral("Price"), QStringLiteral("カカク"), c.colour);
        EXPECT_TRUE(header.hasPlate());
        EXPECT_EQ(header.plateColour(), c.plate);
    }
    // No kana means no plate. The width comparison keeps title and colour the same, so the plate
    // is the only difference between the two headers.
    SignHeader plain(QStringLiteral("Price"), std::nullopt, Theme::accent());
    EXPECT_FALSE(plain.hasPlate());
    EXPECT_LT(plain.sizeHint().width(),
              SignHeader(QStringLiteral("Price"), QStringLiteral("カカク"), Theme::accent())
                  .sizeHint()
                  .width());
}

TEST(SignHeaderTest, TrailingContentSitsAtTheRightEndOfTheTitleRow) {
    // Created on the heap without a parent because the header adopts it, as the parentWidget()
    // check below shows, and a Qt parent deletes its children.
    auto* trailing = new QPushButton(QStringLiteral("Edit"));
    SignHeader header(QStringLiteral("Holdings"), std::nullopt, Theme::accent(), trailing);
    header.resize(500, header.sizeHint().height());
    header.show();
    // Rectangles are read only after the header has its size and is shown, when its children have
    // been placed.
    const QRect content = header.contentRect();
    EXPECT_EQ(trailing->parentWidget(), &header);
    EXPECT_EQ(trailing->geometry().right(), content.right());
    // contentRect() is in the label's own coordinates; adding the label's position turns it into
    // the header's, where the content rectangle lives.
    const QRect title = header.titleLabel()->contentRect().translated(header.titleLabel()->pos());
    EXPECT_EQ(title.left(), content.left());
    // Compares vertical centres, so the title and the button may differ in height and still share
    // a row.
    EXPECT_EQ(title.top() + title.height() / 2,
              trailing->geometry().top() + trailing->height() / 2);
    // The title was passed as "Holdings"; the capitals come from the header or its label.
    EXPECT_EQ(header.titleLabel()->neonText().format().text, "HOLDINGS");
}

// Content of the size it asks for.
class Sized final : public QWidget {
public:
    explicit Sized(QSize size) : m_size(size) {}
    [[nodiscard]] QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// Trailing content as wide as the room the header names ends just short of the plate.
TEST(SignHeaderTest, TheTrailingRoomEndsBeforeThePlate) {
    // Two widths, so that a room that did not follow the width would fail at one of them.
    for (const int width : {360, 472}) {
        SCOPED_TRACE(width);
        SignHeader header(QStringLiteral("Edit holding"), QStringLiteral("収集"), Theme::accent());
        // The room is asked for while the header has no trailing content, for the same width it is
        // resized to below. The content then takes all of it, which is the tightest case.
        auto* trailing = new Sized(QSize(header.trailingRoom(width), 20));
        header.setTrailing(trailing);
        header.resize(width, header.sizeHint().height());
        header.show();
        // Held as a QRectF so that right() is the true edge, left plus width. For a plate at 100
        // that is 40 wide it gives 140, where QRect::right() would give 139.
        const QRectF plate = header.plateRect();
        // Free pixels between the plate and the content: content starting at 148 after a plate
        // ending at 140 gives 8. The checks accept 1 to 10, so the two may not touch and no large
        // strip is wasted.
        const int gap = trailing->geometry().left() - int(std::ceil(plate.right()));
        EXPECT_GT(gap, 0);
        EXPECT_LE(gap, 10);
        // The label's geometry includes its bleed, which is taken off first so that only the title
        // itself has to end before the plate.
        EXPECT_LT(
            header.titleLabel()->geometry().marginsRemoved(bleedOf(header.titleLabel())).right(),
            plate.left());
    }
}

// A word wider than a line breaks inside; other lines break between words; nothing is lost.
TEST(WrappingLabelTest, BreaksInsideOnlyAWordWiderThanALine) {
    // Sixty wide letters cannot fit one 200 px line at this font size, so this word has to be
    // broken inside.
    const QString word = QString(60, QLatin1Char('W'));
    const QString sentence =
        QStringLiteral("Imported cards are added as new holdings next to what you already have.");
    const struct {
        const char* name;
        QString text;
        bool splitsAWord;
    } cases[] = {
        {"words", sentence, false},
        {"one long word", QStringLiteral("Binders: ") + word, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrappingLabel label;
        label.setFont(Theme::mono(12, FontWeight::regular));
        label.setText(c.text);
        const QFontMetricsF metrics(label.font());
        const int width = 200;
        const QStringList lines = label.lines(width);
        ASSERT_GT(lines.size(), 1);
        // Joined without a separator the lines must give back the whole text, so each line keeps
        // its trailing space and a break neither drops nor adds a character.
        EXPECT_EQ(lines.join(QString()), c.text);
        bool split = false;
        for (const QString& line : lines) {
            // The space that ends a line may hang over the edge, so it is trimmed before
            // measuring.
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << line.toStdString();
            // A line before the last that does not end in a space was cut inside a word. A line of
            // W followed by more W counts as split; "Binders: " followed by the word does not.
            split = split || (line != lines.last() && !line.endsWith(QLatin1Char(' ')));
        }
        EXPECT_EQ(split, c.splitsAWord);
        // The height must hold every line that lines() returned for the same width, or the last
        // ones would be cut off.
        EXPECT_GE(label.heightForWidth(width), int(lines.size() * metrics.lineSpacing()));
        // Because even a word can be broken, the label can shrink almost to nothing and does not
        // force its parent to stay wide.
        EXPECT_LT(label.minimumSizeHint().width(), 20);
    }
}

// The title's glyphs, the plate and the trailing content, each where it is drawn in the header.
struct HeaderParts {
    QRect title;
    QRect plate;
    QRect trailing;
};

// Brings all three rectangles into the header's coordinates so they can be compared with each
// other. The trailing one stays empty when the header has no trailing content.
HeaderParts partsOf(const SignHeader& header) {
    const NeonLabel* title = header.titleLabel();
    // Uses the text rectangle and not the label's geometry, since the label's bleed may reach over
    // its neighbours without any glyph doing so. The plate's rectangle is taken as it comes,
    // already in header coordinates.
    HeaderParts parts{title->textRect().translated(title->pos()), header.plateRect(), {}};
    if (QWidget* trailing = header.trailing())
        parts.trailing = contentRectOf(trailing).translated(trailing->pos());
    return parts;
}

// However narrow, the title shows whole or cut with an ellipsis; the plate and the trailing
// content keep their sizes, and none of the three meets another or leaves the header.
TEST(SignHeaderTest, ShortOfRoomTheTitleGivesWayToThePlateAndTheTrailingContent) {
    struct Case {
        const char* name;
        bool plate;
        bool trailing;
    };
    const Case cases[] = {{"plate and trailing", true, true},
                          {"plate only", true, false},
                          {"trailing only", false, true}};
    const QString title = QStringLiteral("1,204 results for \u201COP05-119 and a long query\u201D");
    for (const Case& c : cases) {
        // Made only for the cases that show it, and handed to the header, which takes trailing
        // content as its child.
        auto* showing = c.trailing ? new QLabel(QStringLiteral("showing 40")) : nullptr;
        SignHeader header(title, c.plate ? std::optional(QStringLiteral("検索")) : std::nullopt,
                          Theme::accent(), showing);
        const int whole = header.sizeHint().width();
        const int least = header.minimumSizeHint().width();
        // The least width must be under half the whole one; otherwise the title would hardly have
        // to give way and the widths below would test little.
        ASSERT_LT(least, whole / 2) << c.name;
        header.resize(whole, header.sizeHint().height());
        header.show();
        // The plate's size at full width is the reference for the narrower widths.
        const QRect wholePlate = header.plateRect();
        // From a perfect fit down to the minimum, with the first step a single pixel. For example,
        // 600 and 200 give 600, 599, 400 and 200, and at 599 the title must already be cut.
        for (const int width : {whole, whole - 1, (whole + least) / 2, least}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << width);
            header.resize(width, header.sizeHint().height());
            const QString shown = header.titleLabel()->neonText().format().text;
            if (width == whole) {
                EXPECT_EQ(shown, title.toUpper());
            } else {
                ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                // The ellipsis is one UTF-16 unit, so chopped(1) removes exactly that. What is
                // left must be the start of the title, and an empty rest passes too.
                EXPECT_TRUE(title.toUpper().startsWith(shown.chopped(1))) << shown.toStdString();
            }
            const HeaderParts parts = partsOf(header);
            const QRect content = header.contentRect();
            EXPECT_TRUE(content.contains(parts.title));
            EXPECT_EQ(parts.plate.size(), wholePlate.size());
            if (c.plate) {
                EXPECT_TRUE(content.contains(parts.plate));
                EXPECT_FALSE(parts.plate.intersects(parts.title));
            }
            if (c.trailing) {
                // Trailing content keeps its full size hint at every width, so the title alone
                // pays for the lost room.
                EXPECT_EQ(parts.trailing.size(), showing->sizeHint());
                EXPECT_TRUE(content.contains(parts.trailing));
                EXPECT_FALSE(parts.trailing.intersects(parts.title));
                EXPECT_FALSE(parts.trailing.intersects(parts.plate));
            }
        }
    }
}

TEST(GameTagTest, ShowsItsPlateOnlyWhenAskedAndTheSignHasKana) {
    EXPECT_TRUE(GameTag(QStringLiteral("lorcana"), true).showsPlate());
    EXPECT_FALSE(GameTag(QStringLiteral("lorcana"), false).showsPlate());
    // Asked for a plate like the first tag, yet it has none, so the flag alone is not enough.
    EXPECT_FALSE(GameTag(QStringLiteral("digimon"), true).showsPlate());
    EXPECT_GT(GameTag(QStringLiteral("lorcana"), true).sizeHint().width(),
              GameTag(QStringLiteral("lorcana"), false).sizeHint().width());
}

TEST(GameChipTest, TitlesTubeAndMinimumHeight) {
    // The title is the chip's own if given, else the name of its game, else "All games". With no
    // game there is no sign either.
    GameChip all(std::nullopt, std::nullopt, false, [] {});
    EXPECT_EQ(all.title(), "All games");
    EXPECT_FALSE(all.sign().has_value());
    GameChip magic(QStringLiteral("mtg"), std::nullopt, false, [] {});
    EXPECT_EQ(magic.title(), "Magic");
    GameChip custom(QStringLiteral("mtg"), QStringLiteral("Mine"), false, [] {});
    EXPECT_EQ(custom.title(), "Mine");
    for (GameChip* chip : {&all, &magic, &custom}) {
        chip->resize(chip->sizeHint());
        EXPECT_EQ(chip->contentRect().height(), 30);
    }
    // The tube mark and its spacing make the chip wider than its title alone.
    GameChip same(std::nullopt, QStringLiteral("Magic"), false, [] {});
    // Both chips read "Magic", but only one has a game and so a tube mark: 3 px of mark and 7 px
    // of spacing.
    EXPECT_EQ(magic.sizeHint().width() - same.sizeHint().width(), 3 + 7);
}

TEST(GameChipTest, ClickRunsTheActionAndHoverAndSelectionColourIt) {
    AppearanceGuard guard;
    QWidget window;
    window.resize(300, 120);
    int runs = 0;
    // The window is the chip's parent and deletes it. The action captures the counter by reference
    // and runs only during the clicks below.
    auto* chip = new GameChip(
        QStringLiteral("yugioh"), std::nullopt, false, [&] { ++runs; }, &window);
    chip->move(20, 20);
    chip->resize(chip->sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Parks the pointer in the far corner first, so that the chip starts out not hovered wherever
    // the pointer was before.
    QTest::mouseMove(&window, QPoint(280, 110));
    EXPECT_EQ(chip->fill(), Theme::raised());
    EXPECT_EQ(chip->foreground(), Theme::secondary());

    QTest::mouseMove(chip, chip->contentRect().center());
    EXPECT_TRUE(chip->isHovered());
    EXPECT_EQ(chip->fill(), Theme::raised2());
    EXPECT_EQ(chip->foreground(), Theme::text());

    // One pixel inside the corner, to show that the whole content rectangle takes clicks and not
    // just the title.
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->contentRect().topLeft() + QPoint(1, 1));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(chip->isSelected());                           // the page decides
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(1, 1));  // in the bleed
    EXPECT_EQ(runs, 1);

    chip->setSelected(true);
    // A selected chip is filled with the accent colour at 14 % opacity; the comparison includes
    // the alpha channel.
    QColor tint = Theme::accent();
    tint.setAlphaF(0.14f);
    EXPECT_EQ(chip->fill(), tint);
    EXPECT_EQ(chip->foreground(), Theme::accent());
}

TEST(BrandMarkTest, ShadowsGoUnderIncreasedContrastAndThePlateIsOptional) {
    AppearanceGuard guard;
    BrandMark word(24, false);
    BrandMark withPlate(24, true);
    EXPECT_GT(withPlate.sizeHint().width(), word.sizeHint().width() + 8);

    // Pixels of the bleed, around the word mark, that are not the window's colour.
    const QRect content = QRect(QPoint(), word.sizeHint()).marginsRemoved(word.bleed());
    const auto lit = [&](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Pixels inside the content are skipped because the letters are drawn there and
                // would count as lit.
                if (!content.contains(x, y) && image.pixelColor(x, y) != Theme::canvas()) ++count;
            }
        }
        return count;
    };
    // Asks for more than 100 pixels, so a few stray ones at the edge of the letters do not pass
    // for a shadow.
    EXPECT_GT(lit(uitest::render(word)), 100);
    // The same widget is rendered again, so the setting has to take effect on a mark that already
    // exists.
    Appearance::shared().setIncreasedContrast(true);
    EXPECT_EQ(lit(uitest::render(word)), 0);
}

TEST(HUDPanelTest, FillOutlineBracketsAndOnlyTheGlowGoesWithContrast) {
    AppearanceGuard guard;
    HUDPanel* panel = HUDPanel::surfaceCard(16);
    // The factory returns a panel without a parent, so the test has to own it.
    std::unique_ptr<HUDPanel> owner(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("inside")));
    // The margins add the bleed and the padding, which keeps a layout's children 16 px inside the
    // content and clear of the glow.
    EXPECT_EQ(panel->contentsMargins(), panel->bleed() + QMargins(16, 16, 16, 16));
    panel->resize(240, 140);
    const QRect content = panel->contentRect();

    const QImage image = uitest::render(*panel);
    // Four pixels above the bottom edge lies within the 16 px padding, where no child covers the
    // fill.
    EXPECT_EQ(image.pixelColor(content.center().x(), content.bottom() - 4), Theme::surface());
    // The cut top-left corner shows the window; the square top-right carries a bracket.
    EXPECT_EQ(image.pixelColor(content.left() + 1, content.top() + 1), Theme::canvas());
    // Only checked for being bright here; the sample is kept and must come back unchanged under
    // increased contrast.
    const QColor bracket = image.pixelColor(content.right() - 4, content.top());
    EXPECT_GT(bracket.blue(), 150);
    // QRect::right() is the last pixel inside, so this point is three pixels outside the content,
    // in the bleed.
    const QPoint glow(content.right() + 3, content.top() + 6);
    EXPECT_FALSE(uitest::near(image.pixelColor(glow), Theme::canvas(), 3));

    Appearance::shared().setIncreasedContrast(true);
    // Reads the same points as before: the glow's must now be plain canvas, while bracket and fill
    // stay as they were.
    const QImage contrast = uitest::render(*panel);
    EXPECT_EQ(contrast.pixelColor(glow), Theme::canvas());
    EXPECT_EQ(contrast.pixelColor(content.right() - 4, content.top()), bracket);
    EXPECT_EQ(contrast.pixelColor(content.center().x(), content.bottom() - 4), Theme::surface());
}

}  // namespace
}  // namespace marrowby
