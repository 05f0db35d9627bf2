#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/TextStyles.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowby {
namespace {

TEST(ThemeTest, PaletteHoldsTheNineteenColours) {
    struct Case {
        const QColor& colour;
        const char* hex;
    };
    const Case cases[] = {
        {Theme::canvas(), "#05070f"},   {Theme::surface(), "#0a0e1c"},
        {Theme::raised(), "#10162a"},   {Theme::raised2(), "#172038"},
        {Theme::hairline(), "#1f2a46"}, {Theme::edge(), "#5b6e95"},
        {Theme::text(), "#eaf2ff"},     {Theme::secondary(), "#a9b7d8"},
        {Theme::tertiary(), "#8c9bc0"}, {Theme::accent(), "#3df5ff"},
        {Theme::magenta(), "#ff3ea5"},  {Theme::violet(), "#a274ff"},
        {Theme::tag(), "#ffe14d"},      {Theme::tagInk(), "#0b0b05"},
        {Theme::tagOff(), "#26304a"},   {Theme::tagOffInk(), "#c9d4ee"},
        {Theme::up(), "#3bff9d"},       {Theme::down(), "#ff4f6e"},
        {Theme::warn(), "#ffb547"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.colour.name(), QLatin1String(c.hex));
        EXPECT_EQ(c.colour.alpha(), 255) << c.hex;
    }
    // Made once: every call hands out the same object.
    EXPECT_EQ(&Theme::accent(), &Theme::accent());
}

TEST(ThemeTest, FoilRunsFromCyanToGreen) {
    const auto& foil = Theme::foil();
    ASSERT_EQ(foil.size(), 5u);
    EXPECT_EQ(foil[0], Theme::accent());
    EXPECT_EQ(foil[1], Theme::violet());
    EXPECT_EQ(foil[2], Theme::magenta());
    EXPECT_EQ(foil[3], Theme::tag());
    EXPECT_EQ(foil[4], Theme::up());
}

TEST(ThemeTest, TierPicksTagSecondaryOrTertiary) {
    EXPECT_EQ(Theme::tier("chase"), Theme::tag());
    EXPECT_EQ(Theme::tier("mid"), Theme::secondary());
    EXPECT_EQ(Theme::tier("Chase"), Theme::tertiary());
    EXPECT_EQ(Theme::tier(std::nullopt), Theme::tertiary());
    EXPECT_EQ(Theme::tier(""), Theme::tertiary());
}

TEST(ThemeTest, FontWeightsMapInOrderToQtWeights) {
    const QFont::Weight expected[] = {QFont::Thin,   QFont::ExtraLight, QFont::Light,
                                      QFont::Normal, QFont::Medium,     QFont::DemiBold,
                                      QFont::Bold,   QFont::ExtraBold,  QFont::Black};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(qtWeight(static_cast<FontWeight>(i)), expected[i]) << i;
}

// What the font database resolves a font to: the face that will draw it.
struct Resolved {
    QString family;
    int weight;
    int pixelSize;
};

Resolved resolve(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    return {raw.familyName(), raw.weight(), QFontInfo(font).pixelSize()};
}

TEST(ThemeTest, DisplayPicksTheFaceByWeightAndFloorsTheSize) {
    ASSERT_TRUE(MarrowbyFonts::available());
    struct Case {
        qreal size;
        FontWeight weight;
        const char* family;
        int qtWeight;
        int pixels;
    };
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const Case cases[] = {
        {8, FontWeight::regular, "Chakra Petch Medium", 500, 12},
        {nan, FontWeight::bold, "Chakra Petch", 700, 12},
        {14, FontWeight::ultraLight, "Chakra Petch Medium", 500, 14},
        {14, FontWeight::light, "Chakra Petch Medium", 500, 14},
        {14, FontWeight::medium, "Chakra Petch Medium", 500, 14},
        {17, FontWeight::semibold, "Chakra Petch SemiBold", 600, 17},
        {44, FontWeight::bold, "Chakra Petch", 700, 44},
        {20, FontWeight::heavy, "Chakra Petch", 700, 20},
        {20, FontWeight::black, "Chakra Petch", 700, 20},
    };
    for (const Case& c : cases) {
        const QFont font = Theme::display(c.size, c.weight);
        const Resolved r = resolve(font);
        EXPECT_EQ(r.family, QLatin1String(c.family)) << c.size;
        EXPECT_EQ(r.weight, c.qtWeight) << c.family;
        EXPECT_EQ(r.pixelSize, c.pixels) << c.family;
        // The face's own weight: asking its family for another would synthesise bold.
        EXPECT_EQ(font.weight(), c.qtWeight) << c.family;
        EXPECT_EQ(font.pixelSize(), c.pixels);
    }
}

TEST(ThemeTest, KanaAndBrandKeepTheirSizeMonoHasAFloor) {
    const Resolved kana = resolve(Theme::kana(9));
    EXPECT_EQ(kana.family, "DotGothic16");
    EXPECT_EQ(kana.pixelSize, 9);

    const Resolved brand = resolve(Theme::brand(26));
    EXPECT_EQ(brand.family, "Monoton");
    EXPECT_EQ(brand.pixelSize, 26);

    const QFont mono = Theme::mono(10, FontWeight::medium);
    EXPECT_EQ(QFontInfo(mono).family(), "DejaVu Sans Mono");
    EXPECT_EQ(QFontInfo(mono).pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
    EXPECT_EQ(mono.weight(), QFont::Medium);
    EXPECT_EQ(QFontInfo(Theme::mono(15, FontWeight::regular)).pixelSize(), 15);
}

TEST(ThemeTest, KanaFaceDrawsEveryKanaTheComponentsShow) {
    const QRawFont kana = QRawFont::fromFont(Theme::kana(12));
    const QString shown =
        QStringLiteral("ポケモン日本語版ワンピースロルカナマジック遊戯王テスミラ");
    for (const QChar c : shown) EXPECT_TRUE(kana.supportsCharacter(c)) << int(c.unicode());
}

// One table of sizes for every page; the fonts are the theme's (with its floor).
TEST(TextStylesTest, SizesComeFromOneTableAndNeverFallBelowTheFloor) {
    const std::pair<TextStyle, qreal> sizes[] = {
        {TextStyle::largeTitle, 26}, {TextStyle::title, 22},       {TextStyle::title2, 17},
        {TextStyle::title3, 15},     {TextStyle::headline, 13},    {TextStyle::body, 13},
        {TextStyle::callout, 12},    {TextStyle::subheadline, 11}, {TextStyle::footnote, 10},
        {TextStyle::caption, 10},    {TextStyle::caption2, 10},
    };
    for (const auto& [style, size] : sizes) {
        EXPECT_EQ(TextStyles::size(style), size) << static_cast<int>(style);
        EXPECT_EQ(TextStyles::font(style), Theme::display(size, FontWeight::regular));
        EXPECT_EQ(TextStyles::font(style, FontWeight::bold),
                  Theme::display(size, FontWeight::bold));
        EXPECT_EQ(TextStyles::figures(style).family(),
                  Theme::mono(size, FontWeight::regular).family());
    }
}

}  // namespace
}  // namespace marrowby
