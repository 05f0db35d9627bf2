// The dark neon palette, the foil colours, the size constants and the font functions.
#pragma once

#include <QColor>
#include <QFont>

#include <array>
#include <optional>
#include <string_view>

namespace marrowby {

// The nine weights a caller asks for, lightest first.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// QFont's weight for each of ours, in the same order (ultraLight is Thin ... black is Black).
[[nodiscard]] QFont::Weight qtWeight(FontWeight weight);

// Every colour and font of the application comes from here. A point is one logical pixel.
class Theme final {
public:
    Theme() = delete;

    [[nodiscard]] static const QColor& canvas();
    [[nodiscard]] static const QColor& surface();
    [[nodiscard]] static const QColor& raised();
    [[nodiscard]] static const QColor& raised2();
    [[nodiscard]] static const QColor& hairline();
    [[nodiscard]] static const QColor& edge();
    [[nodiscard]] static const QColor& text();
    [[nodiscard]] static const QColor& secondary();
    [[nodiscard]] static const QColor& tertiary();
    [[nodiscard]] static const QColor& accent();
    [[nodiscard]] static const QColor& magenta();
    [[nodiscard]] static const QColor& violet();
    [[nodiscard]] static const QColor& tag();
    [[nodiscard]] static const QColor& tagInk();
    [[nodiscard]] static const QColor& tagOff();
    [[nodiscard]] static const QColor& tagOffInk();
    [[nodiscard]] static const QColor& up();
    [[nodiscard]] static const QColor& down();
    [[nodiscard]] static const QColor& warn();
    // Behind selected rows: a dark tint of the accent under which the light texts (text,
    // secondary, tertiary) and the coloured ones (tag, up, down, violet, warn) keep 4.5:1.
    [[nodiscard]] static const QColor& selection();

    // Cyan, violet, magenta, yellow and green, for sheens and rings.
    [[nodiscard]] static const std::array<QColor, 5>& foil();

    static constexpr qreal corner = 0;
    static constexpr qreal cut = 12;
    static constexpr qreal artCorner = 10;
    static constexpr qreal gutter = 24;
    static constexpr qreal textFloor = 12;
    static constexpr qreal cardAspect = 63.0 / 88.0;

    // The application's text face, never below textFloor (NaN included).
    [[nodiscard]] static QFont display(qreal size, FontWeight weight);
    // The system monospace at max(size, textFloor); never a bundled face.
    [[nodiscard]] static QFont mono(qreal size, FontWeight weight);
    // The kana pixel face at exactly the given size.
    [[nodiscard]] static QFont kana(qreal size);
    // The word-mark face at exactly the given size.
    [[nodiscard]] static QFont brand(qreal size);

    // The colour of a rarity tier: "chase", "mid", anything else.
    [[nodiscard]] static const QColor& tier(std::optional<std::string_view> tier);

    // An sRGB colour of a 0xRRGGBB value with opacity 1.
    [[nodiscard]] static QColor rgb(quint32 hex);
};

}  // namespace marrowby
