#include "MarrowbyUI/Cards/CardTileModel.h"

#include "MarrowbyUI/Cards/CardTile.h"

#include <iterator>

namespace marrowby {

CardTileModel::CardTileModel(bool showGame, QObject* parent)
    : QAbstractListModel(parent), m_showGame(showGame) {}

void CardTileModel::setItems(std::vector<CardTileItem> items) {
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void CardTileModel::append(std::vector<CardTileItem> items) {
    if (items.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
    m_items.insert(m_items.end(), std::make_move_iterator(items.begin()),
                   std::make_move_iterator(items.end()));
    endInsertRows();
}

void CardTileModel::setOwned(int row, int owned) {
    CardTileItem& item = m_items.at(static_cast<size_t>(row));
    if (item.owned == owned) return;
    item.owned = owned;
    ownedChanged(row, row);
}

void CardTileModel::ownedChanged(int first, int last) {
    emit dataChanged(index(first), index(last),
                     {OwnedRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole});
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
