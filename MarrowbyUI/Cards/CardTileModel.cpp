#include "MarrowbyUI/Cards/CardTileModel.h"

#include "MarrowbyUI/Cards/CardTile.h"

namespace marrowby {

CardTileModel::CardTileModel(bool showGame, QObject* parent)
    : QAbstractListModel(parent), m_showGame(showGame) {}

void CardTileModel::setItems(std::vector<CardTileItem> items) {
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int CardTileModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant CardTileModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const CardTileItem& item = at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item.card.displayName());
        case Qt::AccessibleTextRole:
            return CardTile::composedName(item.card, item.owned, m_showGame);
        case Qt::AccessibleDescriptionRole:
            return CardTile::accessibleHint(item.owned);
        case ImageURLRole:
            return item.imageURL ? QVariant(*item.imageURL) : QVariant();
        case OwnedRole:
            return item.owned;
        case CardIdRole:
            return QVariant::fromValue(item.card.id);
        default:
            return {};
    }
}

}  // namespace marrowby
