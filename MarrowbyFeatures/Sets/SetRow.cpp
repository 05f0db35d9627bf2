/*
 * Paints one set as a single row with its symbol or badge, name, code, date and counts, and pushes
 * the set's page on a left click. The collected count is taken once in the constructor, so a later
 * change in the collection needs a new row. The symbol is requested when the row is first shown,
 * and the settled ticket triggers a repaint. Painting works from both ends: the symbol fixes the
 * left edge, the columns are laid from the right, and the name gets the space between.
 */
#include "MarrowbyFeatures/Sets/SetRow.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <unordered_set>

namespace marrowby {

// Counts distinct cards, not copies: items for cards 7, 7 and 9 of the set give 2. Items whose
// card the model does not hold are left out, since their set is unknown.
int SetRow::collectedIn(const AppModel& model, std::int64_t setId) {
    std::unordered_set<std::int64_t> ids;
    for (const CollectionItem& item : model.items()) {
        const auto it = model.cards().find(item.cardId);
        if (it != model.cards().end() && it->second.setId == setId) ids.insert(item.cardId);
    }
    return static_cast<int>(ids.size());
}

// At most three characters, in capitals: "abcd" becomes "ABC". The code column and the accessible
// text use the uncut form.
QString SetRow::badge(const CardSet& set) {
    const std::string code = set.abbreviation.value_or(set.code);
    return QString::fromStdString(Unicode::upper(Unicode::firstCharacters(code, 3)));
}

QString SetRow::accessibleText(const CardSet& set, int collected) {
    QStringList parts{
        QString::fromStdString(set.name),
        QString::fromStdString(set.abbreviation.value_or(set.code)),
        set.releaseDate ? QString::fromStdString(*set.releaseDate) : QStringLiteral("—"),
        QStringLiteral("%1 cards").arg(set.cards)};
    // Matches the painted row, which also leaves the collected count out at 0.
    if (collected >= 1) {
        parts.append(QStringLiteral("%1 of %2 collected").arg(collected).arg(set.cards));
    }
    return parts.join(QStringLiteral(", "));
}

SetRow::SetRow(const AppModel& model, ImageLoader* images, CardSet set, QWidget* parent)
    : QWidget(parent),
      m_set(std::move(set)),
      m_collected(collectedIn(model, m_set.id)),
      m_images(images) {
    if (const auto url = model.imageURL(m_set.symbol))
        m_symbol = QUrl(QString::fromStdString(*url));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleText(m_set, m_collected));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SetRow::~SetRow() = default;

void SetRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestSymbol();
}

// Asked for on the first show, so only rows that appear load their symbols.
void SetRow::requestSymbol() {
    // The ticket is kept after it settles, so later shows do not ask again, even after a failure.
    // A set without a symbol address, or a row without a loader, requests nothing.
    if (!m_symbol || m_ticket || !m_images) return;
    // The frame's 26 units in device pixels, rounded up so the image is not too small: a ratio of
    // 1.25 gives 32.5, so 33.
    const int side = static_cast<int>(std::ceil(26 * devicePixelRatioF()));
    m_ticket = m_images->request(*m_symbol, QSize(side, side));
    m_ticket->whenSettled(this, [this] {
        if (m_ticket->state() == ImageTicket::State::ready) {
            m_image = m_ticket->image();
        } else {
            m_failed = true;
        }
        update();
    });
}

QSize SetRow::sizeHint() const {
    // The height comes to 42, which the fixed vertical size policy holds; the width may grow.
    return {640, 26 + 2 * 4 + 8};
}

void SetRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    // Receivers run before the push, and the row is used again right after, so a directly
    // connected slot must not delete it.
    emit clicked();
    NavStack::pushFrom(this, SetRoute{m_set.id, m_set.name});
}

void SetRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One unit off the top and bottom leaves a gap of two between rows stacked without spacing.
    const QRectF row = QRectF(rect()).adjusted(0, 1, 0, -1);
    QColor fill = Theme::surface();
    fill.setAlphaF(0.85f);
    painter.fillPath(CutCornerShape{6}.path(row), fill);
    const qreal mid = row.center().y();
    qreal x = 12;
    // The symbol, else the code badge, in a 26 × 26 frame; nothing while the symbol loads.
    const QRectF frame(x, mid - 13, 26, 26);
    if (!showsBadge()) {
        if (!m_image.isNull()) {
            QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
            // Scales up or down to fit the frame and keeps the proportions: a 78 × 39 image is
            // drawn 26 × 13 and centred.
            size.scale(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - size.width() / 2,
                                frame.center().y() - size.height() / 2, size.width(),
                                size.height());
            painter.drawImage(target, m_image);
        }
    } else {
        QFont badgeFont = Theme::display(9, FontWeight::bold);
        painter.setFont(badgeFont);
        const QFontMetricsF badgeMetrics(badgeFont);
        const QString code = badge(m_set);
        // The box follows the text with 2 units of room on each side, so it can differ in size
        // from the frame it is centred on.
        const QSizeF text(badgeMetrics.horizontalAdvance(code) + 4, badgeMetrics.height() + 4);
        const QRectF box(frame.center().x() - text.width() / 2,
                         frame.center().y() - text.height() / 2, text.width(), text.height());
        QColor edge = Theme::magenta();
        edge.setAlphaF(0.7f);
        painter.setPen(QPen(edge, 1));
        painter.drawRect(box);
        painter.setPen(Theme::magenta());
        painter.drawText(box, Qt::AlignCenter, code);
    }
    x = frame.right() + 14;

    // Right to left: collected, cards, date, code; the name takes what is left.
    qreal right = width() - 12;
    const QFont mono = Theme::mono(12, FontWeight::regular);
    const QFont monoBold = Theme::mono(12, FontWeight::semibold);
    if (m_collected >= 1) {
        painter.setFont(monoBold);
        painter.setPen(Theme::accent());
        const QString owned = QStringLiteral("%1/%2").arg(m_collected).arg(m_set.cards);
        const qreal w = QFontMetricsF(monoBold).horizontalAdvance(owned);
        painter.drawText(QRectF(right - w, row.top(), w, row.height()), Qt::AlignVCenter, owned);
        // Moves the other columns left only in rows that show a collected count.
        right -= w + 14;
    }
    painter.setFont(mono);
    painter.setPen(Theme::secondary());
    painter.drawText(QRectF(right - 80, row.top(), 80, row.height()),
                     Qt::AlignVCenter | Qt::AlignRight,
                     QStringLiteral("%1 cards").arg(m_set.cards));
    right -= 80 + 14;
    painter.drawText(
        QRectF(right - 90, row.top(), 90, row.height()), Qt::AlignVCenter,
        m_set.releaseDate ? QString::fromStdString(*m_set.releaseDate) : QStringLiteral("—"));
    right -= 90 + 14;
    painter.setFont(monoBold);
    painter.setPen(Theme::accent());
    painter.drawText(QRectF(right - 70, row.top(), 70, row.height()), Qt::AlignVCenter,
                     QString::fromStdString(m_set.abbreviation.value_or(m_set.code)));
    right -= 70 + 8;

    const QFont nameFont = Theme::display(14, FontWeight::semibold);
    painter.setFont(nameFont);
    painter.setPen(Theme::text());
    // The edges can cross in a narrow row: below a width of 340, even without a collected count,
    // the difference is negative, and the floor of 0 keeps the width valid.
    const QString name = QFontMetricsF(nameFont).elidedText(
        QString::fromStdString(m_set.name), Qt::ElideRight, std::max(0.0, right - x));
    painter.drawText(QRectF(x, row.top(), std::max(0.0, right - x), row.height()), Qt::AlignVCenter,
                     name);
}

}  // namespace marrowby
