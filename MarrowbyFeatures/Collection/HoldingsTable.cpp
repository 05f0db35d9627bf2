/*
 * Shows the holdings as a table: a model over shared row data, a delegate that paints the cells, a
 * header that draws its titles and sort triangle, and a view that sizes the columns. setRows
 * replaces the model's order of row indices and resets it; the view answers the reset by measuring
 * the longest texts and fitting the columns, and the delegate paints what the model's row() gives
 * it. Art, game tags and glowing values stay in the delegate's caches, and art that arrives late
 * repaints the rows showing it. Sorting and filtering happen before setRows, not here.
 */
#include "MarrowbyFeatures/Collection/HoldingsTable.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyUI/Cards/CardArt.h"
#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCache>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace marrowby {

namespace {

const QString dash = QStringLiteral("\u2014");

QString money(const std::optional<Money>& value, const std::string& locale) {
    if (!value) return dash;
    return QString::fromStdString(MoneyFormat::format(*value, false, locale));
}

// The array is read unchecked: `section` must be a column of the table, from 0 to 6.
HoldingColumn columnAt(int section) {
    return holdingTableColumns[section];
}

}  // namespace

HoldingsTableModel::HoldingsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The model keeps the pointer, not a copy, so `rows` must stay alive as long as it is shown. The
// indices in `order` belong to the rows installed at this moment: after an install of other rows a
// new order has to follow before the next read. Null `rows` goes with an empty order, since
// rowCount and indexOf count by the order alone.
void HoldingsTableModel::setRows(const HoldingRows* rows, std::vector<int> order, bool gameTags,
                                 std::string locale) {
    beginResetModel();
    m_rows = rows;
    m_order = std::move(order);
    m_gameTags = gameTags;
    m_locale = std::move(locale);
    endResetModel();
}

// Goes from a displayed position through the order to the stored row: with the order {4, 0, 2},
// position 1 is stored row 0. The pointer is good only until other rows are installed.
const HoldingRowData* HoldingsTableModel::row(int index) const {
    if (!m_rows || index < 0 || index >= int(m_order.size())) return nullptr;
    return &m_rows->rows()[std::size_t(m_order[std::size_t(index)])];
}

// Gives the displayed position, not the stored index, and -1 for a holding that the filter left
// out. It walks the order, so its cost grows with the rows shown.
int HoldingsTableModel::indexOf(const std::string& id) const {
    for (int i = 0; i < int(m_order.size()); ++i)
        if (row(i)->id == id) return i;
    return -1;
}

// A valid parent means a cell, and the cells of a flat table have no children.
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
        // updatedAt can be sorted by but has no column in holdingTableColumns, so it has no title.
        case HoldingColumn::updatedAt:
            break;
    }
    return {};
}

// The plain text of a cell, shared by the display and accessible roles, by parts of the painting
// and by the width measurement, so that all of them agree on the wording.
QString HoldingsTableModel::cellText(const HoldingRowData& row, HoldingColumn column,
                                     const std::string& locale) {
    switch (column) {
        case HoldingColumn::name:
            return row.card->name;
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
            // Joins with spaces what the delegate draws as separate words: condition "NM", for
            // trade and flagged "x" reads "NM trade x". The lengths in HoldingsTableView::measure
            // count the same added characters.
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
    // Both roles give the same text, so a screen reader hears the value that the delegate paints
    // by hand.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return cellText(*data, columnAt(index.column()), m_locale);
    if (role == Qt::TextAlignmentRole) {
        // The delegate aligns its texts itself and does not ask for this role; its money columns
        // are right-aligned in the same way.
        const HoldingColumn column = columnAt(index.column());
        const bool right = column == HoldingColumn::value || column == HoldingColumn::change7d ||
                           column == HoldingColumn::paid;
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

QVariant HoldingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range is tested before columnAt, which reads the array unchecked.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return title(columnAt(section));
    return {};
}

// One picture at one pixel size, shared by the rows that show it. The phase decides between
// placeholder, loading and finished art, and the layer renders the art from the phase and the
// image at each paint.
struct HoldingsDelegate::Thumbnail {
    QString url;  // empty for the placeholder
    std::unique_ptr<ImageTicket> ticket;
    ArtPhase phase = ArtPhase::placeholder;
    QImage image;
    CardArt layer;
};

// What is costly to prepare and repeats from row to row. The two QCache members drop their least
// recently used entries when full, each entry counting as one; the tags are never dropped.
struct HoldingsDelegate::Caches {
    QCache<QString, Thumbnail> thumbnails{keptThumbnails};
    QHash<QString, GameTag::Art> tags;      // by slug; the games are few
    QCache<QString, NeonText> values{600};  // by the formatted value
};

// A change of appearance repaints the whole viewport, since colours and transparency are asked for
// while painting. The connection ends with the delegate, and the view is tested because it may be
// gone first.
HoldingsDelegate::HoldingsDelegate(QAbstractItemView* view, ImageLoader* loader)
    : QStyledItemDelegate(view), m_view(view), m_loader(loader), m_caches(new Caches) {
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        if (m_view) m_view->viewport()->update();
    });
}

// Defined here because Caches is a complete type only below its definition, and destroying it
// needs that.
HoldingsDelegate::~HoldingsDelegate() = default;

// Finds or makes the cached picture for a row. The first paint of a picture starts its request and
// later paints find the entry, whatever its state. The reference holds until a later insert evicts
// the entry, so it is used within the same paint and not stored.
HoldingsDelegate::Thumbnail& HoldingsDelegate::thumbnailFor(const HoldingRowData& row,
                                                            const QSizeF& card, qreal dpr) const {
    // In device pixels, rounded up so the image is never too small: 33.3 wide at a ratio of 1.5 is
    // 49.95, so 50. The size is part of the key, and a move to a display with another ratio
    // therefore asks for a new image.
    const QSize wanted(int(std::ceil(card.width() * dpr)), int(std::ceil(card.height() * dpr)));
    const QString url = row.card->image ? QString::fromStdString(*row.card->image) : QString();
    // The placeholder shows the card's name, so without an address the name tells them apart.
    const QString key = (url.isEmpty() ? QStringLiteral("\x01") + row.card->name : url) +
                        QStringLiteral("|%1x%2").arg(wanted.width()).arg(wanted.height());
    if (Thumbnail* hit = m_caches->thumbnails.object(key)) return *hit;
    auto* thumbnail = new Thumbnail;
    thumbnail->url = url;
    // Without an address or a loader no ticket is made and the entry stays a placeholder.
    if (!url.isEmpty() && m_loader) {
        thumbnail->ticket = m_loader->request(QUrl(url), wanted);
        switch (thumbnail->ticket->state()) {
            case ImageTicket::State::ready:
                thumbnail->phase = ArtPhase::ready;
                thumbnail->image = thumbnail->ticket->image();
                break;
            case ImageTicket::State::failed:
                // The placeholder phase stays. The entry is cached all the same, so the address is
                // not requested again on every paint, only after the entry has been evicted.
                break;
            case ImageTicket::State::loading:
                thumbnail->phase = ArtPhase::loading;
                // The cache owns the thumbnail and the thumbnail the ticket: an evicted one
                // withdraws its wish and hears nothing more.
                connect(thumbnail->ticket.get(), &ImageTicket::finished, this, [this, thumbnail] {
                    // finished comes after a failure too, so the state decides; a failed load
                    // turns from loading back to the placeholder and needs a repaint just as well.
                    const bool ready = thumbnail->ticket->state() == ImageTicket::State::ready;
                    thumbnail->phase = ready ? ArtPhase::ready : ArtPhase::placeholder;
                    if (ready) thumbnail->image = thumbnail->ticket->image();
                    arrived(thumbnail->url);
                });
                break;
        }
    }
    m_caches->thumbnails.insert(key, thumbnail);
    return *thumbnail;
}

// Repaints the name cells in view that show `url`. Several rows can share one card's art, so the
// search goes on after the first match; rows out of view need nothing, as they find the cached
// entry when they are scrolled in.
void HoldingsDelegate::arrived(const QString& url) const {
    if (!m_view) return;
    const auto* model = qobject_cast<const HoldingsTableModel*>(m_view->model());
    if (!model) return;
    auto* table = qobject_cast<QTableView*>(m_view.data());
    if (!table) return;
    const int first = std::max(0, table->rowAt(0));
    // rowAt gives -1 when the rows end above the bottom edge, and then the last row is the last
    // one in view. In an empty table that makes `last` -1 and the loop does not run.
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0) last = model->rowCount() - 1;
    const std::string address = url.toStdString();
    for (int i = first; i <= last; ++i)
        if (const HoldingRowData* row = model->row(i); row && row->card->image == address)
            table->update(model->index(i, 0));
}

// Draws the art at the left and, beside it, the name over a line with the set and the game tag.
// wholeWidth repeats this arithmetic for the name column, so the fonts, gaps and tag width must
// change in both.
void HoldingsDelegate::paintCard(QPainter& painter, const QRect& box, const HoldingRowData& row,
                                 bool tags) const {
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QRectF frame(box.left(), box.top(), imageWidth, box.height());
    QRectF card = CardArt::cardRect(frame);
    // On whole coordinates the art's pixels fall on the display's at a ratio of 1 or 2; in between
    // they would be blurred.
    card.moveTopLeft(QPointF(std::round(card.left()), std::round(card.top())));
    Thumbnail& thumbnail = thumbnailFor(row, card.size(), dpr);
    painter.drawImage(
        card.topLeft(),
        thumbnail.layer.layer({card.size(), dpr, thumbnail.phase, thumbnail.image, row.card->name,
                               1, Appearance::shared().reduceTransparency()}));

    const QFont nameFont = Theme::display(13, FontWeight::semibold);
    const QFont mono = Theme::mono(12, FontWeight::regular);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics monoMetrics(mono);
    const GameTag::Art* tag = nullptr;
    if (tags && !row.card->game.empty()) {
        const QString slug = QString::fromStdString(row.card->game);
        auto found = m_caches->tags.find(slug);
        if (found == m_caches->tags.end())
            found = m_caches->tags.insert(slug, GameTag::Art(GameSign::of(slug), false));
        // Points into the hash and is good only until the next insert, so it does not outlive this
        // call.
        tag = &*found;
    }
    const int x = box.left() + imageWidth + imageSpacing;
    // QRect's right() is the last pixel inside, hence the + 1. In a very narrow column the width
    // is held at 0.
    const int width = std::max(0, box.right() + 1 - x);
    // The second line is as high as the taller of its text and its tag, so neither is cut.
    const qreal lineHeight = std::max<qreal>(monoMetrics.height(), tag ? tag->size().height() : 0);
    // Centres both lines and the gap of 2 as one block: heights of 17 and 15 make 34, so the name
    // starts 17 above the middle.
    const qreal top = box.center().y() + 0.5 - (nameMetrics.height() + 2 + lineHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(Theme::text());
    painter.drawText(QRectF(x, top, width, nameMetrics.height()),
                     int(Qt::AlignLeft | Qt::AlignVCenter),
                     nameMetrics.elidedText(row.card->name, Qt::ElideRight, width));
    // The tag keeps its size; the set line gives way.
    const qreal lineTop = top + nameMetrics.height() + 2;
    const int tagWidth = tag ? int(std::ceil(tag->size().width())) + 6 : 0;
    const QString line =
        monoMetrics.elidedText(row.card->setLine, Qt::ElideRight, std::max(0, width - tagWidth));
    painter.setFont(mono);
    painter.setPen(Theme::secondary());
    painter.drawText(QRectF(x, lineTop, width, lineHeight), int(Qt::AlignLeft | Qt::AlignVCenter),
                     line);
    if (tag) {
        // The tag follows the text with a gap of 6, or takes the text's place when there is no set
        // line.
        const qreal at = x + (line.isEmpty() ? 0 : monoMetrics.horizontalAdvance(line) + 6);
        tag->paint(painter, QPointF(at, lineTop + (lineHeight - tag->size().height()) / 2));
    }
}

// Lays out the words of a condition cell from left to right, for painting and for measuring alike.
// The rectangles count from the cell's left edge, with the inset already in them, and start at y
// 0; the caller moves them into place.
std::vector<HoldingsDelegate::Word> HoldingsDelegate::conditionWords(const HoldingRowData& row,
                                                                     int width) {
    const QFontMetrics metrics(Theme::mono(12, FontWeight::regular));
    const int height = metrics.height();
    const int right = width - inset;
    std::vector<Word> words;
    int x = inset;
    auto add = [&](const QString& text, Word::Kind kind) {
        // A flag is drawn in a frame and needs 4 pixels on either side: a text 30 wide takes a
        // rectangle of 38, and the next word starts 44 further on.
        const int pad = kind == Word::Kind::flag ? 4 : 0;
        const int room = right - x - 2 * pad;
        if (room <= 0) return;
        const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
        const int advance = metrics.horizontalAdvance(shown);
        // The shortened text can still be wider than the room when not even the ellipsis fits.
        // Such a word is dropped, and `x` stays where it was.
        if (shown.isEmpty() || advance > room) return;
        words.push_back({shown, QRect(x, 0, advance + 2 * pad, height), kind});
        x += advance + 2 * pad + 6;
    };
    add(row.condition, Word::Kind::condition);
    if (row.forTrade) add(QStringLiteral("trade"), Word::Kind::trade);
    if (row.flag) add(*row.flag, Word::Kind::flag);
    return words;
}

// Paints the whole cell without the base class, selection included. The model is cast without a
// check, so the view must hold a HoldingsTableModel directly, with no proxy model between them.
void HoldingsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* model = static_cast<const HoldingsTableModel*>(index.model());
    const HoldingRowData* row = model->row(index.row());
    if (!row) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Opaque, so the texts keep their contrast whatever lies under the table.
    if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, Theme::selection());
    const QRect box = option.rect.adjusted(inset, padding, -inset, -padding);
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
        case HoldingColumn::name:
            paintCard(*painter, box, *row, model->showsGameTags());
            break;
        case HoldingColumn::value:
            if (row->value) {
                const QFont font = Theme::mono(12, FontWeight::semibold);
                // The text is shortened before the lookup, as the shortened text is the cache key:
                // the same value in a narrower column gets its own entry.
                const QString shown = QFontMetrics(font).elidedText(
                    HoldingsTableModel::cellText(*row, HoldingColumn::value, locale),
                    Qt::ElideRight, box.width());
                NeonText* glowing = m_caches->values.object(shown);
                if (!glowing) {
                    NeonText::Format format;
                    format.text = shown;
                    format.font = font;
                    format.colour = Theme::tag();
                    format.glow = Theme::tag();
                    format.layers = NeonGlow::layers(5);
                    glowing = new NeonText(std::move(format));
                    // The cache owns the new text from here on. It is the newest entry, so the
                    // insert does not evict it before it is painted below.
                    m_caches->values.insert(shown, glowing);
                }
                const QSizeF size = glowing->size();
                glowing->paint(*painter,
                               QPointF(box.right() + 1 - size.width(),
                                       std::round(box.center().y() + 0.5 - size.height() / 2)));
            } else {
                text(dash, Theme::tertiary(), Qt::AlignRight, mono);
            }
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
            const int top = box.center().y() + 1 - QFontMetrics(mono).height() / 2;
            // Takes the width of the cell, not of `box`, because conditionWords leaves the inset
            // free itself.
            for (const Word& word : conditionWords(*row, option.rect.width())) {
                const QRect rect = word.rect.translated(option.rect.left(), top);
                QColor colour = Theme::secondary();
                if (word.kind == Word::Kind::trade) colour = Theme::violet();
                if (word.kind == Word::Kind::flag) {
                    colour = Theme::warn();
                    QColor line = Theme::warn();
                    line.setAlphaF(0.6);
                    painter->setPen(QPen(line, 1));
                    painter->setBrush(Qt::NoBrush);
                    // A pen of 1 is centred on the path, so moving the path in by half a pixel
                    // fills whole pixels and keeps the frame inside the word's rectangle.
                    painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
                }
                painter->setPen(colour);
                painter->drawText(rect, int(Qt::AlignCenter), word.text);
            }
            break;
        }
        case HoldingColumn::binder:
            text(row->binder.isEmpty() ? dash : row->binder, Theme::secondary(), Qt::AlignLeft,
                 mono);
            break;
        case HoldingColumn::updatedAt:
            break;
    }
    painter->restore();
}

// The width at which a cell shows its content uncut, insets included. It measures with the fonts
// that paint uses for the same column; a font changed in only one of them would cut texts or waste
// room.
int HoldingsDelegate::wholeWidth(const HoldingRowData& row, HoldingColumn column,
                                 const std::string& locale, bool tags) {
    const QFontMetrics mono(Theme::mono(12, FontWeight::regular));
    int content = 0;
    switch (column) {
        case HoldingColumn::name: {
            int line = mono.horizontalAdvance(row.card->setLine);
            if (tags && !row.card->game.empty()) {
                const GameTag::Art tag(GameSign::of(QString::fromStdString(row.card->game)), false);
                // The gap of 6 between set line and tag, as paintCard reserves it.
                line += int(std::ceil(tag.size().width())) + 6;
            }
            const QFontMetrics name(Theme::display(13, FontWeight::semibold));
            content =
                imageWidth + imageSpacing + std::max(name.horizontalAdvance(row.card->name), line);
            break;
        }
        case HoldingColumn::value:
            content = QFontMetrics(Theme::mono(12, FontWeight::semibold))
                          .horizontalAdvance(HoldingsTableModel::cellText(row, column, locale));
            break;
        case HoldingColumn::change7d:
            content =
                row.change7d
                    ? int(std::ceil(ChangeBadge::Art(row.change7d->minor, std::nullopt,
                                                     QString::fromStdString(row.change7d->currency),
                                                     true, locale)
                                        .size()
                                        .width()))
                    : mono.horizontalAdvance(dash);
            break;
        case HoldingColumn::condition: {
            // Room without a practical limit, so nothing is shortened. Half the largest int leaves
            // the sums in conditionWords far from overflowing.
            const auto words = conditionWords(row, std::numeric_limits<int>::max() / 2);
            // Returns at once because the rectangles already contain the left inset; only the
            // right one is added. A row without any words needs just the two insets.
            return words.empty() ? 2 * inset : words.back().rect.right() + 1 + inset;
        }
        case HoldingColumn::paid:
        case HoldingColumn::qty:
        case HoldingColumn::binder:
            content = mono.horizontalAdvance(HoldingsTableModel::cellText(row, column, locale));
            break;
        case HoldingColumn::updatedAt:
            break;
    }
    return content + 2 * inset;
}

QSize HoldingsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {HoldingsTableModel::idealWidth[index.column()], HoldingsTableView::rowHeight};
}

HoldingsHeader::HoldingsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(Theme::mono(11, FontWeight::medium));
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The flag marks the time a mouse button is held on the header. The view reads it when a section
// changes its size, to tell a width the user drags from one that fitColumns sets while no button
// is down.
void HoldingsHeader::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    QHeaderView::mousePressEvent(event);
}

void HoldingsHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    m_pressed = false;
}

// Divides a section between its title and the sort triangle. The triangle's room is taken off
// before the title is shortened, so the two do not overlap; painting uses only these rectangles.
HoldingsHeader::Layout HoldingsHeader::layout(int logicalIndex, const QRect& rect) const {
    Layout parts;
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    const int left = rect.left() + HoldingsDelegate::inset;
    const int right = rect.left() + rect.width() - trailing;
    const int room = right - left - (sorted ? indicatorGap + indicatorSize : 0);
    const QFontMetrics metrics(font());
    parts.title =
        room > 0 ? metrics.elidedText(title(logicalIndex), Qt::ElideRight, room) : QString();
    int advance = parts.title.isEmpty() ? 0 : metrics.horizontalAdvance(parts.title);
    if (advance > room) {  // not even the ellipsis fits
        parts.title.clear();
        advance = 0;
    }
    parts.text = QRect(left, rect.top(), advance, rect.height());
    if (sorted) {
        // Without a title the triangle moves to where the title would start, so a very narrow
        // column still shows that it is sorted.
        const int x = advance > 0 ? left + advance + indicatorGap : left;
        parts.indicator = QRect(x, rect.top() + (rect.height() - indicatorSize) / 2, indicatorSize,
                                indicatorSize);
    }
    return parts;
}

QString HoldingsHeader::title(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
}

// Counts the triangle's room even for a column that is not sorted, so a click on the header does
// not cut its title or change its width.
int HoldingsHeader::wholeWidth(int logicalIndex) const {
    return HoldingsDelegate::inset + QFontMetrics(font()).horizontalAdvance(title(logicalIndex)) +
           indicatorGap + indicatorSize + trailing;
}

void HoldingsHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    painter->fillRect(rect, Theme::surface());
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Theme::hairline());
    const Layout parts = layout(logicalIndex, rect);
    painter->setFont(font());
    painter->setPen(Theme::secondary());
    // The rectangle is exactly as wide as the text's advance, and glyphs may reach a little beyond
    // that; clipping would shave them off.
    painter->drawText(parts.text, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip),
                      parts.title);
    // layout leaves the rectangle empty for every section but the sorted one.
    if (!parts.indicator.isEmpty())
        Symbols::paint(*painter, parts.indicator,
                       sortIndicatorOrder() == Qt::AscendingOrder ? u"arrowtriangle.up.fill"
                                                                  : u"arrowtriangle.down.fill",
                       Theme::accent());
    painter->restore();
}

HoldingsTableView::HoldingsTableView(ImageLoader* loader, QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new HoldingsDelegate(this, loader));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row has the one fixed height that sizeHint also reports, so the view need not ask row
    // by row.
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    setHorizontalHeader(new HoldingsHeader(this));
    // The view hides a new header's indicator while its own sorting is off; the page sorts.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setFixedHeight(headerHeight);
    horizontalHeader()->setStretchLastSection(true);
    // The header has a single minimum for all sections, so it takes the smallest of the columns'
    // own.
    horizontalHeader()->setMinimumSectionSize(*std::min_element(
        std::begin(HoldingsTableModel::minimumWidth), std::end(HoldingsTableModel::minimumWidth)));
    // Zero stands for a column not dragged yet, whose width fitColumns chooses.
    m_dragged.assign(std::size(holdingTableColumns), 0);
    // The last column stretches into what is left: only the others keep a dragged width.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                if (!header()->pressed() || section < 0 || section + 1 >= int(m_dragged.size()))
                    return;
                m_dragged[std::size_t(section)] = size;
            });
    // Leaves unselected cells see-through to what lies under the table.
    viewport()->setAutoFillBackground(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// The base class comes first, so that the header knows the new model's sections before they are
// resized. The same holds at each reset: the view's own connections are older than this one and
// run before it.
void HoldingsTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    if (auto* holdings = qobject_cast<HoldingsTableModel*>(model))
        connect(holdings, &QAbstractItemModel::modelReset, this, [this] {
            measure();
            fitColumns();
        });
    measure();
    fitColumns();
}

// Finds the width each column needs to show its content uncut, and leaves it in m_whole for
// fitColumns. It looks at all installed rows, not just the filtered ones, so typing in the filter
// does not shift the columns.
void HoldingsTableView::measure() {
    const auto* model = qobject_cast<const HoldingsTableModel*>(this->model());
    const int columns = int(std::size(holdingTableColumns));
    Measured now;
    if (model && model->allRows())
        now = {model->allRows(), model->allRows()->generation(), model->showsGameTags(),
               model->locale()};
    // Sorting and filtering reset the model but leave the generation as it was, so they stop here.
    // m_whole is empty only before the first measurement, which has to run even without rows to
    // fill it with zeros.
    if (now == m_measured && !m_whole.empty()) return;
    m_measured = now;
    m_whole.assign(std::size_t(columns), 0);
    if (!now.rows) return;
    const std::vector<HoldingRowData>& rows = model->allRows()->rows();
    // The texts' lengths pick the rows worth measuring: a column's widest text is among its
    // longest, and measuring every row of a large collection would hold up each change.
    const auto length = [](const HoldingRowData& row, HoldingColumn column) -> std::int64_t {
        const auto magnitude = [](const std::optional<Money>& money) -> std::int64_t {
            // More minor units mean at least as many digits, so the amount stands in for the
            // text's length. The sign is left out, and a missing amount ranks below zero.
            return money ? std::abs(money->minor) : -1;
        };
        switch (column) {
            case HoldingColumn::name:
                return std::max(row.card->name.size(), row.card->setLine.size());
            case HoldingColumn::value:
                return magnitude(row.value);
            case HoldingColumn::change7d:
                return magnitude(row.change7d);
            case HoldingColumn::paid:
                return magnitude(row.paid);
            case HoldingColumn::qty:
                return std::abs(row.qty);
            case HoldingColumn::condition:
                return row.condition.size() + (row.forTrade ? 6 : 0) +
                       (row.flag ? row.flag->size() + 1 : 0);
            case HoldingColumn::binder:
                return row.binder.size();
            case HoldingColumn::updatedAt:
                break;
        }
        return 0;
    };
    // One pass keeps each column's longest rows in a small heap, its shortest on top.
    using Entry = std::pair<std::int64_t, std::size_t>;  // the length, the row
    std::vector<std::vector<Entry>> longest(static_cast<std::size_t>(columns));
    for (auto& heap : longest) heap.reserve(measuredRows);
    // The standard heap keeps its largest entry on top; the reversed comparison puts the shortest
    // there.
    const auto shorter = std::greater<Entry>();
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t column = 0; column < std::size_t(columns); ++column) {
            const std::int64_t size = length(rows[i], holdingTableColumns[column]);
            std::vector<Entry>& heap = longest[column];
            if (heap.size() < std::size_t(measuredRows)) {
                heap.emplace_back(size, i);
                std::push_heap(heap.begin(), heap.end(), shorter);
            } else if (size > heap.front().first) {
                // Longer than the shortest kept: pop_heap moves that one to the back, where it is
                // overwritten. With 5, 7 and 9 in a full heap, a length of 8 drives out the 5.
                // Equal lengths change nothing, so the earlier rows stay.
                std::pop_heap(heap.begin(), heap.end(), shorter);
                heap.back() = {size, i};
                std::push_heap(heap.begin(), heap.end(), shorter);
            }
        }
    for (std::size_t column = 0; column < std::size_t(columns); ++column)
        for (const auto& [size, row] : longest[column])
            m_whole[column] =
                std::max(m_whole[column],
                         HoldingsDelegate::wholeWidth(rows[row], holdingTableColumns[column],
                                                      model->locale(), model->showsGameTags()));
}

// Gives each column its dragged width, or else the larger of its ideal width and its header's.
// Room left in the viewport goes to columns whose texts are cut; when there is none, no column is
// narrowed to make some.
void HoldingsTableView::fitColumns() {
    // Resizing sections can change the viewport and lead back here through viewportEvent; the flag
    // ends that round.
    if (m_fitting || !model()) return;
    m_fitting = true;
    constexpr std::size_t columns = std::size(holdingTableColumns);
    std::array<int, columns> widths{};
    int spare = viewport()->width();
    int lacking = 0;                   // what the cut columns lack in all
    std::array<int, columns> lacks{};  // what each cut column lacks; none for a dragged one
    for (std::size_t i = 0; i < columns; ++i) {
        widths[i] = m_dragged[i] > 0
                        ? m_dragged[i]
                        : std::max(HoldingsTableModel::idealWidth[i], header()->wholeWidth(int(i)));
        spare -= widths[i];
        // A dragged column counts as lacking nothing, so the user's width is not widened again.
        if (m_dragged[i] == 0 && i < m_whole.size()) lacks[i] = std::max(0, m_whole[i] - widths[i]);
        lacking += lacks[i];
    }
    // Each cut column takes a share of the room left, in proportion to what it lacks.
    if (spare > 0 && lacking > 0) {
        // With 60 to spare and lacks of 80 and 40, the columns get 40 and 20. With enough to spare
        // each gets exactly what it lacks. The division rounds down, so the shares never exceed
        // the room, and 64 bits hold the product.
        const std::int64_t given = std::min(spare, lacking);
        for (std::size_t i = 0; i < columns; ++i) widths[i] += int(given * lacks[i] / lacking);
    }
    for (std::size_t i = 0; i < columns; ++i) header()->resizeSection(int(i), widths[i]);
    m_fitting = false;
}

bool HoldingsTableView::viewportEvent(QEvent* event) {
    // The viewport already has its new width when this event arrives, and fitting first lets the
    // base class work with the final columns.
    if (event->type() == QEvent::Resize) fitColumns();
    return QTableView::viewportEvent(event);
}

// A right press stops here and leaves the selection as it is, so a context menu can act on several
// selected rows. The menu request is an event of its own and still arrives.
void HoldingsTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

}  // namespace marrowby
