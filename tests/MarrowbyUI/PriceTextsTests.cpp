#include "CardTestSupport.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Prices/PriceText.h"
#include "MarrowbyUI/Prices/SourceLine.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "UITestSupport.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QSequentialAnimationGroup>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace marrowby {
namespace {

using namespace std::chrono;
using uitest::AppearanceGuard;
using uitest::LocaleGuard;

const Money kPrice{1234, "USD"};

TEST(PriceTagTest, SizesFollowTheMetricsTable) {
    LocaleGuard locale;
    struct Case {
        PriceTag::Size size;
        qreal amount, lead, trail, vertical;
    };
    const Case cases[] = {{PriceTag::Size::tile, 13, 18, 8, 3},
                          {PriceTag::Size::page, 38, 36, 20, 10},
                          {PriceTag::Size::hero, 48, 36, 20, 10}};
    for (const Case& c : cases) {
        PriceTag tag(kPrice, c.size, std::nullopt, QStringLiteral("no price"), false);
        QFont font = Theme::mono(c.amount, FontWeight::semibold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, PriceTag::metrics(c.size).tracking);
        const QFontMetricsF metrics(font);
        const QSizeF content(c.lead + metrics.horizontalAdvance(QStringLiteral("$12.34")) + c.trail,
                             metrics.height() + 2 * c.vertical);
        EXPECT_EQ(tag.art().size(), content);
        EXPECT_EQ(tag.sizeHint(), QSize(static_cast<int>(std::ceil(content.width())),
                                        static_cast<int>(std::ceil(content.height())))
                                      .grownBy(tag.bleed()));
        // The amount's first ink lies just past the leading padding, in the ink colour.
        tag.resize(tag.sizeHint());
        const QImage image = uitest::render(tag);
        const QRect box = tag.contentRect();
        const int y = box.center().y();
        int ink = -1;
        for (int x = box.left() + static_cast<int>(c.lead) - 2; x < box.right(); ++x) {
            const QColor colour = image.pixelColor(x, y + static_cast<int>(c.amount / 6));
            if (colour.lightness() < 120) {
                ink = x - box.left();
                break;
            }
        }
        EXPECT_GE(ink, c.lead - 1) << static_cast<int>(c.size);
        EXPECT_LE(ink, c.lead + c.amount / 2) << static_cast<int>(c.size);
    }
    // Page and hero share everything but the amount's size; a label adds its line and spacing.
    EXPECT_EQ(PriceTag::metrics(PriceTag::Size::page).shape.holeX, 22);
    PriceTag labelled(kPrice, PriceTag::Size::page, QStringLiteral("US market"), {}, false);
    PriceTag plain(kPrice, PriceTag::Size::page, std::nullopt, {}, false);
    EXPECT_NEAR(labelled.art().size().height() - plain.art().size().height(),
                QFontMetricsF(Theme::mono(12, FontWeight::medium)).height() + 4, 1e-9);
}

TEST(PriceTagTest, TheHoleShowsWhatLiesBehindAndADarkTagHasNoGlow) {
    AppearanceGuard guard;
    for (const bool lit : {true, false}) {
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, QColor(200, 0, 0));
        backdrop.setPalette(palette);
        backdrop.resize(200, 80);
        auto* tag =
            new PriceTag(lit ? std::optional<Money>(kPrice) : std::nullopt, PriceTag::Size::tile,
                         std::nullopt, QStringLiteral("no price"), false, &backdrop);
        tag->move(20, 20);
        tag->resize(tag->sizeHint());
        const QImage image = backdrop.grab().toImage();
        const QRect box = tag->contentRect().translated(tag->pos());
        const int midY = box.top() + box.height() / 2;
        // The hole: 11 from the left edge, radius 2.5.
        EXPECT_TRUE(uitest::near(image.pixelColor(box.left() + 11, midY), QColor(200, 0, 0), 3))
            << lit;
        EXPECT_TRUE(uitest::near(image.pixelColor(box.left() + 15, box.top() + 2),
                                 lit ? Theme::tag() : Theme::tagOff(), 2))
            << lit;
        // Right of the tag: tinted by the glow when lit, untouched when dark.
        const QColor beyond = image.pixelColor(box.right() + 3, midY);
        EXPECT_EQ(uitest::near(beyond, QColor(200, 0, 0), 2), !lit) << lit;
    }
}

TEST(PriceTagTest, TheFlickerRunsIsSkippedAndReplays) {
    AppearanceGuard guard;
    struct Case {
        bool price, ignite, reduceMotion, flickers;
    };
    const Case cases[] = {{true, true, false, true},
                          {false, true, false, false},
                          {true, false, false, false},
                          {true, true, true, false}};
    for (const Case& c : cases) {
        Appearance::shared().setReduceMotion(c.reduceMotion);
        PriceTag tag(c.price ? std::optional<Money>(kPrice) : std::nullopt, PriceTag::Size::page,
                     std::nullopt, QStringLiteral("no price"), c.ignite);
        EXPECT_EQ(tag.flickerAnimation()->duration(), 420);
        tag.show();
        EXPECT_EQ(tag.flickerAnimation()->state() == QAbstractAnimation::Running, c.flickers);
        if (!c.flickers) continue;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return tag.flickerAnimation()->state() == QAbstractAnimation::Stopped; },
            10'000));
        EXPECT_EQ(tag.flicker(), 1.0);
        // A new amount does not replay it; showing the tag again does.
        tag.setMoney(Money{999, "USD"});
        EXPECT_EQ(tag.flickerAnimation()->state(), QAbstractAnimation::Stopped);
        tag.hide();
        tag.show();
        EXPECT_EQ(tag.flickerAnimation()->state(), QAbstractAnimation::Running);
        // Decided by the price it was built with: losing the price later changes nothing.
        tag.setMoney(std::nullopt);
        EXPECT_TRUE(tag.ignites());
    }
    // The keyframes: dim to 0.35 at once, back up, a dip to 0.72, and opaque at the end.
    PriceTag tag(kPrice, PriceTag::Size::tile, std::nullopt, {}, true);
    QSequentialAnimationGroup* flicker = tag.flickerAnimation();
    flicker->start();
    flicker->pause();
    const std::pair<int, qreal> frames[] = {{10, 0.35}, {160, 1.0}, {220, 0.72}, {420, 1.0}};
    for (const auto& [ms, value] : frames) {
        flicker->setCurrentTime(ms);
        EXPECT_NEAR(tag.flicker(), value, 1e-9) << ms;
    }
}

TEST(PriceTagTest, TheSpokenNameJoinsLabelAndAmount) {
    LocaleGuard locale;
    const auto name = [](PriceTag& tag) {
        return QAccessible::queryAccessibleInterface(&tag)->text(QAccessible::Name);
    };
    PriceTag labelled(kPrice, PriceTag::Size::page, QStringLiteral("US market"), {}, false);
    PriceTag plain(kPrice, PriceTag::Size::tile, std::nullopt, {}, false);
    PriceTag empty(std::nullopt, PriceTag::Size::tile, std::nullopt, QStringLiteral("no price"),
                   false);
    EXPECT_EQ(name(labelled), "US market, $12.34");
    EXPECT_EQ(name(plain), "$12.34");
    EXPECT_EQ(name(empty), "no price");
}

TEST(ChangeBadgeTest, TextsColoursAndSpokenLabels) {
    LocaleGuard locale;
    struct Case {
        std::optional<std::int64_t> change;
        std::optional<std::int64_t> base;
        const char* currency;
        bool showAmount;
        const char* amount;
        const char* percent;
        const char* spoken;
        ChangeBadge::Direction direction;
    };
    using D = ChangeBadge::Direction;
    const Case cases[] = {
        {0, 1000, "USD", false, "", "0.0%", "unchanged 0.0%", D::unchanged},
        {300, 1300, "USD", false, "", "+30%", "up 30%", D::up},
        {54, 1054, "USD", false, "", "+5.4%", "up 5.4%", D::up},
        {-50, 950, "USD", true, "-$0.50", "(-5.0%)", "down $0.50 5.0%", D::down},
        // The earlier amount was 0: no percentage, and no double blank in the label.
        {500, 500, "USD", true, "+$5.00", "", "up $5.00", D::up},
        {300, std::nullopt, "USD", false, "", "", "up", D::up},
        {-300, 1000, "JPY", true, "-¥300", "(-23%)", "down ¥300 23%", D::down},
    };
    for (const Case& c : cases) {
        ChangeBadge badge(c.change, c.base, QString::fromLatin1(c.currency), c.showAmount);
        const ChangeBadge::Art& art = badge.art();
        EXPECT_EQ(art.amountText(), QString::fromUtf8(c.amount)) << *c.change;
        EXPECT_EQ(art.percentText(), QString::fromUtf8(c.percent)) << *c.change;
        EXPECT_EQ(art.accessibleName(), QString::fromUtf8(c.spoken)) << *c.change;
        EXPECT_EQ(art.direction(), c.direction);
    }
    EXPECT_EQ(ChangeBadge::Art(1, 2, "USD", false, "en_US").colour(), Theme::up());
    EXPECT_EQ(ChangeBadge::Art(-1, 2, "USD", false, "en_US").colour(), Theme::down());
    EXPECT_EQ(ChangeBadge::Art(0, 2, "USD", false, "en_US").colour(), Theme::secondary());

    // No change: nothing drawn, no space taken.
    ChangeBadge none(std::nullopt, 1000, QStringLiteral("USD"), true);
    EXPECT_TRUE(none.art().isEmpty());
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(none.isHidden());
    // The earlier amount is worked out in 64 bits.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    EXPECT_NEAR(*ChangeBadge::fraction(big / 2, big), 1.0, 1e-9);
    EXPECT_TRUE(ChangeBadge::fraction(-5, std::numeric_limits<std::int64_t>::max()).has_value());
    EXPECT_FALSE(ChangeBadge::fraction(7, 7).has_value());
}

TEST(SourceLineTest, NamesMatchExactlyAndOthersAreCapitalisedPerWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"cardmarket", "Cardmarket trend (EU)"},
        {"justtcg", "TCG market (US)"},
        {"scryfall", "Scryfall"},
        {"lorcast", "Lorcast (US)"},
        {"Cardmarket", "Cardmarket"},
        {"tcgplayer", "Tcgplayer"},
        {"tcg PLAYER  market", "Tcg Player  Market"},
        {"o'neil's-shop", "O'neil's-shop"},
        {"émile", "Émile"},
        {"", ""},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(SourceLine::sourceName(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;
    }
}

TEST(SourceLineTest, PartsAndRelativeTimes) {
    LocaleGuard locale;
    const Date now = *dateFromDay("2025-06-15") + hours(12);
    SourceLine line(QStringLiteral("cardmarket"), now - hours(2), true);
    line.setNow(now);
    EXPECT_EQ(line.parts(), QStringList({"Estimated from Near Mint", "Cardmarket trend (EU)",
                                         "· updated 2 hours ago"}));
    EXPECT_EQ(line.sourceIndex(), 1);
    SourceLine nothing(std::nullopt, std::nullopt, false);
    EXPECT_TRUE(nothing.parts().isEmpty());
    EXPECT_EQ(nothing.sizeHint().width(), 0);

    const std::pair<milliseconds, const char*> offsets[] = {
        {-hours(2), "2 hours ago"}, {-hours(26), "yesterday"},      {-days(8), "last week"},
        {milliseconds(0), "now"},   {-seconds(90), "1 minute ago"}, {days(3), "in 3 days"},
        {-days(400), "last year"},
    };
    for (const auto& [offset, text] : offsets) {
        EXPECT_EQ(relativeTime(now + offset, now, "en_US"), QString::fromUtf8(text)) << text;
    }
}

TEST(PriceTextTest, AmountOrDash) {
    LocaleGuard locale;
    PriceText money(kPrice, Theme::display(20, FontWeight::semibold));
    PriceText none(std::nullopt, Theme::display(20, FontWeight::semibold));
    EXPECT_EQ(money.text(), "$12.34");
    EXPECT_EQ(money.colour(), Theme::text());
    EXPECT_EQ(none.text(), "—");
    EXPECT_EQ(none.colour(), Theme::tertiary());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&none)->text(QAccessible::Name),
              "No price yet");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&money)->text(QAccessible::Name), "$12.34");
}

}  // namespace
}  // namespace marrowby
