/*
 * Lays out a game's shelves of sets as headings and rows at computed heights, paints them itself
 * and answers pointer and keyboard by row index. setShelves and setCollected both go through
 * rebuild, which fills m_rows and m_placed in step, so one index names a row in both and keys its
 * ticket in m_tickets. Painting drives the symbols: paintEvent asks symbolFor about the rows it
 * draws, a row without a ticket gets its image requested there, and a finished ticket repaints its
 * row. A click or Return ends in the opened signal.
 */
#include "MarrowbyFeatures/Sets/SetShelfList.h"

#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

SetShelfList::SetShelfList(ImageLoader* loader, Resolve resolve, QWidget* parent)
    : QWidget(parent), m_loader(loader), m_resolve(std::move(resolve)) {
    // Without tracking, Qt sends move events only while a button is held, and rows would not light
    // up under a passing pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Defined here because destroying the tickets needs the full ImageTicket type, which the header
// only declares.
SetShelfList::~SetShelfList() = default;

void SetShelfList::setShelves(std::vector<Shelf> shelves, const QColor& tube,
                              const std::unordered_map<std::int64_t, int>& collected) {
    // Tickets are keyed by row index, so one kept from the old shelves would show its symbol on
    // whichever set now has that index.
    m_tickets.clear();
    m_tube = tube;
    m_shelves = std::move(shelves);
    m_hover = -1;
    m_current = -1;
    rebuild(m_shelves, collected);
}

void SetShelfList::setCollected(const std::unordered_map<std::int64_t, int>& collected) {
    // The same shelves give the same row indexes, so the tickets, the hovered row and the current
    // row stay valid.
    rebuild(m_shelves, collected);
}

// Walks the shelves with a running y that ends as the content height. Both callers pass m_shelves
// itself, so it must not be changed in here. With a heading 20 high, the first row starts at 20 +
// 2 + 6 = 28.
void SetShelfList::rebuild(const std::vector<Shelf>& shelves,
                           const std::unordered_map<std::int64_t, int>& collected) {
    m_headings.clear();
    m_rows.clear();
    m_placed.clear();
    qreal y = 0;
    bool first = true;
    for (const Shelf& shelf : shelves) {
        if (!first) y += shelfSpacing;
        first = false;
        Heading heading;
        heading.label = QString::fromStdString(shelf.label);
        NeonText::Format format;
        format.text = heading.label.toUpper();
        format.font = Theme::display(15, FontWeight::bold);
        format.font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        format.colour = Theme::text();
        format.glow = m_tube;
        format.layers = NeonGlow::layers(headingGlow);
        heading.text.setFormat(std::move(format));
        heading.y = y;
        y += heading.text.size().height() + headingBottom;
        m_headings.push_back(std::move(heading));
        for (const CardSet& set : shelf.sets) {
            y += rowSpacing;
            const auto count = collected.find(set.id);
            m_rows.emplace_back(set, count == collected.end() ? 0 : count->second, m_tube);
            // y is stored before the row's height is added, so it is the row's top edge.
            m_placed.push_back({y, m_resolve ? m_resolve(set.symbol) : std::nullopt});
            y += m_rows.back().height();
        }
    }
    m_height = y;
    updateGeometry();
    // Rounded up so that a fractional height does not cut off the last row's bottom edge.
    resize(width(), static_cast<int>(std::ceil(m_height)));
    update();
}

const DesktopSetRow& SetShelfList::row(int index) const {
    return m_rows.at(static_cast<std::size_t>(index));
}

QRectF SetShelfList::rowRect(int index) const {
    const auto i = static_cast<std::size_t>(index);
    return {0, m_placed.at(i).y, static_cast<qreal>(width()), m_rows.at(i).height()};
}

// With rows starting at 28, 80 and 132, a y of 100 makes the search stop at 132, so the candidate
// is row 1; rowRect then decides whether the point is really on it or in the space below, which
// gives -1.
int SetShelfList::rowAt(const QPointF& position) const {
    // Rows are sorted by y: the last row starting at or above the point.
    const auto after = std::upper_bound(m_placed.begin(), m_placed.end(), position.y(),
                                        [](qreal y, const Placed& placed) { return y < placed.y; });
    if (after == m_placed.begin()) return -1;
    const int index = static_cast<int>(after - m_placed.begin()) - 1;
    return rowRect(index).contains(position) ? index : -1;
}

QString SetShelfList::heading(int index) const {
    return m_headings.at(static_cast<std::size_t>(index)).label;
}

int SetShelfList::heightForWidth(int) const {
    return static_cast<int>(std::ceil(m_height));
}

QSize SetShelfList::sizeHint() const {
    return {640, heightForWidth(640)};
}

// Turns the state of the row's ticket into a drawing state and sets *image only when ready. That
// pointer leads into the ticket, so it holds only while the ticket stays in m_tickets.
DesktopSetRow::Symbol SetShelfList::symbolFor(int row, const QImage** image) {
    const std::optional<QUrl>& url = m_placed[static_cast<std::size_t>(row)].symbol;
    if (!url || !m_loader) return DesktopSetRow::Symbol::none;
    auto found = m_tickets.find(row);
    if (found == m_tickets.end()) {
        const qreal dpr = devicePixelRatioF();
        const int side = static_cast<int>(std::ceil(DesktopSetRow::symbolSize * dpr));
        auto ticket = m_loader->request(*url, QSize(side, side));
        ++m_requests;
        // A ticket that has already settled is read below in the same paint and needs no signal.
        if (ticket->state() == ImageTicket::State::loading) {
            connect(ticket.get(), &ImageTicket::finished, this,
                    [this, row] { update(rowRect(row).toAlignedRect()); });
        }
        found = m_tickets.emplace(row, std::move(ticket)).first;
    }
    switch (found->second->state()) {
        case ImageTicket::State::loading:
            return DesktopSetRow::Symbol::loading;
        case ImageTicket::State::failed:
            return DesktopSetRow::Symbol::failed;
        case ImageTicket::State::ready:
            *image = &found->second->image();
            return DesktopSetRow::Symbol::ready;
    }
    return DesktopSetRow::Symbol::none;
}

void SetShelfList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF exposed = event->rect();
    for (const Heading& heading : m_headings) {
        const QRectF frame(0, heading.y, width(), heading.text.size().height());
        // The glow reaches past the text frame, so the test adds 16 above and below; otherwise a
        // strip touching only the glow would be repainted without it.
        if (frame.adjusted(0, -headingGlow * 2, 0, headingGlow * 2).intersects(exposed)) {
            heading.text.paint(painter, frame.topLeft());
        }
    }
    // The last row that starts above the exposed area may reach into it.
    const auto after = std::upper_bound(m_placed.begin(), m_placed.end(), exposed.top(),
                                        [](qreal y, const Placed& placed) { return y < placed.y; });
    // An exposed area that starts above the first row gives -1 here, which is raised to 0.
    const int first = std::max(0, static_cast<int>(after - m_placed.begin()) - 1);
    static const QImage none;
    for (int i = first; i < rowCount(); ++i) {
        const QRectF rect = rowRect(i);
        if (rect.top() > exposed.bottom()) break;
        if (!rect.intersects(exposed)) continue;
        const QImage* image = &none;
        const DesktopSetRow::Symbol symbol = symbolFor(i, &image);
        m_rows[static_cast<std::size_t>(i)].paint(painter, rect, i == m_hover || i == m_current,
                                                  symbol, *image);
    }
    // A symbol still loading for a row out of view is no longer wanted.
    const QRectF visible = visibleRegion().boundingRect();
    // Runs after the rows are drawn, since their images belong to the tickets. Ready and failed
    // tickets stay; a row whose ticket is dropped asks again when it is next painted.
    for (auto it = m_tickets.begin(); it != m_tickets.end();) {
        if (it->second->state() == ImageTicket::State::loading &&
            !rowRect(it->first).intersects(visible)) {
            it = m_tickets.erase(it);
        } else {
            ++it;
        }
    }
}

void SetShelfList::setHover(int row) {
    if (row == m_hover) return;
    const int previous = m_hover;
    m_hover = row;
    if (previous >= 0 && previous < rowCount()) update(rowRect(previous).toAlignedRect());
    if (row >= 0) update(rowRect(row).toAlignedRect());
}

void SetShelfList::mouseMoveEvent(QMouseEvent* event) {
    setHover(rowAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void SetShelfList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int index = rowAt(event->position());
        if (index >= 0) {
            const CardSet& set = row(index).set();
            emit opened(SetRoute{set.id, set.name});
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void SetShelfList::setCurrentRow(int row) {
    // -1 is accepted and clears the current row; other values outside the rows are ignored.
    if (row < -1 || row >= rowCount() || row == m_current) return;
    const int previous = m_current;
    m_current = row;
    if (previous >= 0) update(rowRect(previous).toAlignedRect());
    if (row >= 0) {
        update(rowRect(row).toAlignedRect());
        setAccessibleDescription(this->row(row).accessibleLabel());
    } else {
        setAccessibleDescription(QString());
    }
}

void SetShelfList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            // From no current row (-1) this goes to row 0. In an empty list it gives -1 again,
            // which setCurrentRow ignores.
            setCurrentRow(std::min(rowCount() - 1, m_current + 1));
            break;
        case Qt::Key_Up:
            // Up stops at row 0, and from -1 it also lands there; an empty list stays at -1.
            setCurrentRow(std::max(rowCount() > 0 ? 0 : -1, m_current - 1));
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_current < 0) return QWidget::keyPressEvent(event);
            emit opened(SetRoute{row(m_current).set().id, row(m_current).set().name});
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void SetShelfList::leaveEvent(QEvent* event) {
    setHover(-1);
    QWidget::leaveEvent(event);
}

}  // namespace marrowby
