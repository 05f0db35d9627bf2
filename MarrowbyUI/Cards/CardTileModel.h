// The cards of a grid as a list model, for views that draw them with CardTileDelegate.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"

#include <QAbstractListModel>
#include <QUrl>

#include <optional>
#include <vector>

namespace marrowby {

struct CardTileItem {
    CardSummary card;
    std::optional<QUrl> imageURL;  // absolute, resolved by the caller
    int owned = 0;
    bool operator==(const CardTileItem&) const = default;
};

// Gives each tile's composed accessible name and hint as Qt::AccessibleTextRole and
// Qt::AccessibleDescriptionRole, and the card's display name as Qt::DisplayRole.
class CardTileModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ImageURLRole = Qt::UserRole + 1, OwnedRole, CardIdRole };

    explicit CardTileModel(bool showGame, QObject* parent = nullptr);

    // A full reset.
    void setItems(std::vector<CardTileItem> items);
    // Rows added at the end (beginInsertRows), the rest untouched.
    void append(std::vector<CardTileItem> items);
    // One row's owned count; dataChanged for that row only, nothing when it is unchanged.
    void setOwned(int row, int owned);
    // Every row's owned count from `owned(cardId)`: dataChanged over the changed rows only
    // (one signal per run of neighbours). Returns how many rows changed.
    template <class F>
    int updateOwned(F owned) {
        int changed = 0;
        int first = -1;
        for (int row = 0; row <= rowCount(); ++row) {
            bool differs = false;
            if (row < rowCount()) {
                CardTileItem& item = m_items[static_cast<size_t>(row)];
                const int count = owned(item.card.id);
                if (count != item.owned) {
                    item.owned = count;
                    differs = true;
                    ++changed;
                }
            }
            if (differs && first < 0) first = row;
            if (!differs && first >= 0) {
                ownedChanged(first, row - 1);
                first = -1;
            }
        }
        return changed;
    }
    [[nodiscard]] const std::vector<CardTileItem>& items() const { return m_items; }
    [[nodiscard]] const CardTileItem& at(int row) const {
        return m_items.at(static_cast<size_t>(row));
    }
    [[nodiscard]] bool showGame() const { return m_showGame; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    void ownedChanged(int first, int last);

    bool m_showGame;
    std::vector<CardTileItem> m_items;
};

}  // namespace marrowby
