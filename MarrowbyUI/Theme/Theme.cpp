#include "MarrowbyUI/Theme/Theme.h"

#include "MarrowbyUI/Theme/MarrowbyFonts.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {

int pixels(qreal size) {
    // QFont wants a positive whole pixel size; the floorless faces still get at least one.
    if (std::isnan(size)) return 1;
    return std::max(1, static_cast<int>(std::lround(size)));
}

qreal floored(qreal size) {
    return std::isnan(size) ? Theme::textFloor : std::max(size, Theme::textFloor);
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont bundled(const char* postScriptName, int pixelSize) {
    return MarrowbyFonts::font(*MarrowbyFonts::face(QString::fromLatin1(postScriptName)),
                               pixelSize);
}

}  // namespace

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::ultraLight:
            return QFont::Thin;
        case FontWeight::thin:
            return QFont::ExtraLight;
        case FontWeight::light:
            return QFont::Light;
        case FontWeight::regular:
            return QFont::Normal;
        case FontWeight::medium:
            return QFont::Medium;
        case FontWeight::semibold:
            return QFont::DemiBold;
        case FontWeight::bold:
            return QFont::Bold;
        case FontWeight::heavy:
            return QFont::ExtraBold;
        case FontWeight::black:
            return QFont::Black;
    }
    return QFont::Normal;
}

QColor Theme::rgb(quint32 hex) {
    return QColor::fromRgb(static_cast<int>((hex >> 16) & 0xFF),
                           static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF));
}

#define MARROWBY_THEME_COLOUR(name, hex)       \
    const QColor& Theme::name() {              \
        static const QColor colour = rgb(hex); \
        return colour;                         \
    }

MARROWBY_THEME_COLOUR(canvas, 0x05070F)
MARROWBY_THEME_COLOUR(surface, 0x0A0E1C)
MARROWBY_THEME_COLOUR(raised, 0x10162A)
MARROWBY_THEME_COLOUR(raised2, 0x172038)
MARROWBY_THEME_COLOUR(hairline, 0x1F2A46)
MARROWBY_THEME_COLOUR(edge, 0x5B6E95)
MARROWBY_THEME_COLOUR(text, 0xEAF2FF)
MARROWBY_THEME_COLOUR(secondary, 0xA9B7D8)
MARROWBY_THEME_COLOUR(tertiary, 0x8C9BC0)
MARROWBY_THEME_COLOUR(accent, 0x3DF5FF)
MARROWBY_THEME_COLOUR(magenta, 0xFF3EA5)
MARROWBY_THEME_COLOUR(violet, 0xA274FF)
MARROWBY_THEME_COLOUR(tag, 0xFFE14D)
MARROWBY_THEME_COLOUR(tagInk, 0x0B0B05)
MARROWBY_THEME_COLOUR(tagOff, 0x26304A)
MARROWBY_THEME_COLOUR(tagOffInk, 0xC9D4EE)
MARROWBY_THEME_COLOUR(up, 0x3BFF9D)
MARROWBY_THEME_COLOUR(down, 0xFF4F6E)
MARROWBY_THEME_COLOUR(warn, 0xFFB547)

#undef MARROWBY_THEME_COLOUR

const QColor& Theme::selection() {
    // The accent at 11 % over the surface; any stronger and violet and red text fall below 4.5:1.
    static const QColor colour = [] {
        const QColor& under = surface();
        const QColor& over = accent();
        constexpr qreal tint = 0.11;
        const auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * tint)); };
        return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                      mix(under.blue(), over.blue()));
    }();
    return colour;
}

const std::array<QColor, 5>& Theme::foil() {
    static const std::array<QColor, 5> colours{rgb(0x3DF5FF), rgb(0xA274FF), rgb(0xFF3EA5),
                                               rgb(0xFFE14D), rgb(0x3BFF9D)};
    return colours;
}

QFont Theme::display(qreal size, FontWeight weight) {
    const int px = pixels(floored(size));
    if (!MarrowbyFonts::available()) return systemFont(px, qtWeight(weight));
    switch (weight) {
        case FontWeight::bold:
        case FontWeight::heavy:
        case FontWeight::black:
            return bundled("ChakraPetch-Bold", px);
        case FontWeight::semibold:
            return bundled("ChakraPetch-SemiBold", px);
        default:
            return bundled("ChakraPetch-Medium", px);
    }
}

QFont Theme::mono(qreal size, FontWeight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels(floored(size)));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont Theme::kana(qreal size) {
    if (!MarrowbyFonts::available()) return systemFont(pixels(size), QFont::Normal);
    return bundled("DotGothic16-Regular", pixels(size));
}

QFont Theme::brand(qreal size) {
    if (!MarrowbyFonts::available()) return systemFont(pixels(size), qtWeight(FontWeight::heavy));
    return bundled("Monoton-Regular", pixels(size));
}

const QColor& Theme::tier(std::optional<std::string_view> tier) {
    if (tier == std::string_view("chase")) return Theme::tag();
    if (tier == std::string_view("mid")) return Theme::secondary();
    return Theme::tertiary();
}

}  // namespace marrowby
