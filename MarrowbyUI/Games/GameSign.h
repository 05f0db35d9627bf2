// A game drawn as a transit line: its name, short name, kana caption and line colour.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <string_view>

namespace marrowby {

struct GameSign {
    QString slug;  // as given
    QString name;
    QString shortName;
    QString kana;  // empty when there is none
    quint32 tubeHex = 0;

    // The line colour, by the palette's rule.
    [[nodiscard]] QColor tube() const;

    // The sign of a slug, matched exactly; any other slug names itself on a violet line.
    [[nodiscard]] static GameSign of(const QString& slug);
    [[nodiscard]] static GameSign of(std::string_view slug);

    // The order of the games wherever they are listed side by side.
    [[nodiscard]] static const QStringList& lineOrder();

    bool operator==(const GameSign&) const = default;
};

}  // namespace marrowby
