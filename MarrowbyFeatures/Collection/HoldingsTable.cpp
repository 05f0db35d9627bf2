#include "MarrowbyFeatures/Collection/HoldingsTable.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace marrowby {

namespace {

const QString dash = QStringLiteral("\u2014");

QString money(const std::optional<Money>& value, const std::string& locale) {
    if (!value) return dash;
    return QString::fromStdString(MoneyFormat::format(*value, false, locale));
}

HoldingColumn columnAt(int section) {
    return holdingTableColumns[section];
}

}  // namespace

HoldingsTableModel::HoldingsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HoldingsTableModel::setRows(const HoldingRows* rows, std::vector<int> order, bool gameTags,
                                 std::string locale) {
    beginResetModel();
    m_rows = rows;
    m_order = std::move(order);
    m_gameTags = gameTags;
    m_locale = std::move(locale);
    endResetModel();
}

const HoldingRowData* HoldingsTableModel::row(int index) const {
    if (!m_rows || index < 0 || index >= int(m_order.size())) return nullptr;
    return &m_rows->rows()[std::size_t(m_order[std::size_t(index)])];
}

int HoldingsTableModel::indexOf(const std::string& id) const {
    for (int i = 0; i < int(m_order.size()); ++i)
        if (row(i)->id == id) return i;
    return -1;
}

int HoldingsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_order.size());
}

int HoldingsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(std::size(holdingTableColumns));
}

QString HoldingsTableModel::title(HoldingColumn column) {
    switch (column) {
        case HoldingColumn::name:
            return QStringLiteral("Card");
        case HoldingColumn::value:
            return QStringLiteral("Value");
        case HoldingColumn::change7d:
            return QStringLiteral("7 days");
        case HoldingColumn::paid:
            return QStringLiteral("Paid");
        case HoldingColumn::qty:
            return QStringLiteral("Qty");
        case HoldingColumn::condition:
            return QStringLiteral("Condition");
        case HoldingColumn::binder:
            return QStringLiteral("Binder");
        case HoldingColumn::updatedAt:
            break;
    }
    return {};
}

QString HoldingsTableModel::cellText(const HoldingRowData& row, HoldingColumn column,
                                     const std::string& locale) {
    switch (column) {
        case HoldingColumn::name:
            return row.name;
        case HoldingColumn::value:
            return money(row.value, locale);
        case HoldingColumn::change7d:
            if (!row.change7d) return dash;
            return QString::fromStdString(
                MoneyFormat::formatSigned(row.change7d->minor, row.change7d->currency, locale));
        case HoldingColumn::paid:
            return money(row.paid, locale);
        case HoldingColumn::qty:
            return QString::number(row.qty);
        case HoldingColumn::condition: {
            QString text = row.condition;
            if (row.forTrade) text += QStringLiteral(" trade");
            if (row.flag) text += QLatin1Char(' ') + *row.flag;
            return text;
        }
        case HoldingColumn::binder:
            return row.binder.isEmpty() ? dash : row.binder;
        case HoldingColumn::updatedAt:
            break;
    }
    return {};
}

QVariant HoldingsTableModel::data(const QModelIndex& index, int role) const {
    const HoldingRowData* data = row(index.row());
    if (!data) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return cellText(*data, columnAt(index.column()), m_locale);
    if (role == Qt::TextAlignmentRole) {
        const HoldingColumn column = columnAt(index.column());
        const bool right = column == HoldingColumn::value || column == HoldingColumn::change7d ||
                           column == HoldingColumn::paid;
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant HoldingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return title(columnAt(section));
    return {};
}

void HoldingsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* model = static_cast<const HoldingsTableModel*>(index.model());
    const HoldingRowData* row = model->row(index.row());
    if (!row) return;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        QColor fill = Theme::accent();
        fill.setAlphaF(0.16);
        painter->fillRect(option.rect, fill);
    }
    const QRect box = option.rect.adjusted(8, 3, -8, -3);
    const QFont mono = Theme::mono(12, FontWeight::regular);
    const std::string& locale = model->locale();
    auto text = [&](const QString& value, const QColor& colour, Qt::Alignment align,
                    const QFont& font) {
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(box, int(align | Qt::AlignVCenter),
                          QFontMetrics(font).elidedText(value, Qt::ElideRight, box.width()));
    };
    switch (columnAt(index.column())) {
        case HoldingColumn::name: {
            const QFont nameFont = Theme::display(13, FontWeight::semibold);
            const QRect top(box.left(), box.top(), box.width(), box.height() / 2 + 2);
            const QRect bottom(box.left(), top.bottom(), box.width(), box.height() - top.height());
            painter->setFont(nameFont);
            painter->setPen(Theme::text());
            painter->drawText(
                top, int(Qt::AlignLeft | Qt::AlignBottom),
                QFontMetrics(nameFont).elidedText(row->name, Qt::ElideRight, top.width()));
            QString line = row->setLine;
            if (model->showsGameTags() && !row->game.empty())
                line += QStringLiteral("  ") + QString::fromStdString(row->game).toUpper();
            painter->setFont(mono);
            painter->setPen(Theme::secondary());
            painter->drawText(bottom, int(Qt::AlignLeft | Qt::AlignTop),
                              QFontMetrics(mono).elidedText(line, Qt::ElideRight, bottom.width()));
            break;
        }
        case HoldingColumn::value:
            if (row->value)
                text(HoldingsTableModel::cellText(*row, HoldingColumn::value, locale), Theme::tag(),
                     Qt::AlignRight, Theme::mono(12, FontWeight::semibold));
            else
                text(dash, Theme::tertiary(), Qt::AlignRight, mono);
            break;
        case HoldingColumn::change7d:
            if (row->change7d) {
                const ChangeBadge::Art art(row->change7d->minor, std::nullopt,
                                           QString::fromStdString(row->change7d->currency), true,
                                           locale);
                const QSizeF size = art.size();
                art.paint(*painter, QPointF(box.right() - size.width(),
                                            box.center().y() - size.height() / 2));
            } else {
                text(dash, Theme::tertiary(), Qt::AlignRight, mono);
            }
            break;
        case HoldingColumn::paid:
            text(HoldingsTableModel::cellText(*row, HoldingColumn::paid, locale),
                 row->paid ? Theme::secondary() : Theme::tertiary(), Qt::AlignRight, mono);
            break;
        case HoldingColumn::qty:
            text(QString::number(row->qty), Theme::text(), Qt::AlignLeft, mono);
            break;
        case HoldingColumn::condition: {
            painter->setFont(mono);
            const QFontMetrics metrics(mono);
            int x = box.left();
            const int y = box.center().y();
            auto word = [&](const QString& value, const QColor& colour, bool framed) {
                const int width = metrics.horizontalAdvance(value) + (framed ? 8 : 0);
                QRect cell(x, y - metrics.height() / 2 - 1, width, metrics.height() + 2);
                if (framed) {
                    QColor line = Theme::warn();
                    line.setAlphaF(0.6);
                    painter->setPen(QPen(line, 1));
                    painter->drawRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5));
                }
                painter->setPen(colour);
                painter->drawText(cell, int(Qt::AlignCenter), value);
                x += width + 6;
            };
            word(row->condition, Theme::secondary(), false);
            if (row->forTrade) word(QStringLiteral("trade"), Theme::violet(), false);
            if (row->flag) word(*row->flag, Theme::warn(), true);
            break;
        }
        case HoldingColumn::binder:
            text(row->binder.isEmpty() ? dash : row->binder,
                 row->binder.isEmpty() ? Theme::tertiary() : Theme::secondary(), Qt::AlignLeft,
                 mono);
            break;
        case HoldingColumn::updatedAt:
            break;
    }
    painter->restore();
}

QSize HoldingsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {HoldingsTableModel::idealWidth[index.column()], HoldingsTableView::rowHeight};
}

HoldingsTableView::HoldingsTableView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new HoldingsDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(headerHeight);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(32);
    viewport()->setAutoFillBackground(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setFont(Theme::mono(11, FontWeight::medium));
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; color: %2; border: none; "
                       "border-bottom: 1px solid %3; padding-left: 8px; }")
            .arg(Theme::surface().name(), Theme::secondary().name(), Theme::hairline().name()));
}

void HoldingsTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

}  // namespace marrowby
