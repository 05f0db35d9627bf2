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

    void setItems(std::vector<CardTileItem> items);
    [[nodiscard]] const std::vector<CardTileItem>& items() const { return m_items; }
    [[nodiscard]] const CardTileItem& at(int row) const {
        return m_items.at(static_cast<size_t>(row));
    }
    [[nodiscard]] bool showGame() const { return m_showGame; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    bool m_showGame;
    std::vector<CardTileItem> m_items;
};

}  // namespace marrowby
