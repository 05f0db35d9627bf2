#include "MarrowbyUI/Games/GameSign.h"

#include "MarrowbyUI/Games/ShelfOrder.h"

#include <array>

namespace marrowby {

namespace {

struct Row {
    const char* slug;
    const char* name;
    const char* shortName;
    const char* kana;
    quint32 tube;
};

constexpr std::array kSigns{
    Row{"pokemon", "Pokémon", "Pokémon", "ポケモン", 0x61C0FF},
    Row{"pokemon-jp", "Pokémon (Japanese)", "Pokémon JP", "日本語版", 0x61C0FF},
    Row{"onepiece", "One Piece", "One Piece", "ワンピース", 0xFF814C},
    Row{"lorcana", "Disney Lorcana", "Lorcana", "ロルカナ", 0xE289F0},
    Row{"mtg", "Magic: The Gathering", "Magic", "マジック", 0xA9E34B},
    Row{"yugioh", "Yu-Gi-Oh!", "Yu-Gi-Oh!", "遊戯王", 0x90A1FF},
};

constexpr quint32 kUnknownTube = 0xA274FF;  // the palette's violet

}  // namespace

QColor GameSign::tube() const {
    return QColor::fromRgb(static_cast<int>((tubeHex >> 16) & 0xFF),
                           static_cast<int>((tubeHex >> 8) & 0xFF),
                           static_cast<int>(tubeHex & 0xFF));
}

GameSign GameSign::of(const QString& slug) {
    for (const Row& row : kSigns) {
        if (slug == QLatin1String(row.slug)) {
            return {slug, QString::fromUtf8(row.name), QString::fromUtf8(row.shortName),
                    QString::fromUtf8(row.kana), row.tube};
        }
    }
    return {slug, slug, slug, QString(), kUnknownTube};
}

GameSign GameSign::of(std::string_view slug) {
    return of(QString::fromUtf8(slug.data(), static_cast<qsizetype>(slug.size())));
}

const QStringList& GameSign::lineOrder() {
    static const QStringList order = [] {
        QStringList slugs;
        for (const std::string_view slug : ShelfOrder::gameOrder)
            slugs.append(QString::fromLatin1(slug.data(), static_cast<qsizetype>(slug.size())));
        return slugs;
    }();
    return order;
}

}  // namespace marrowby
