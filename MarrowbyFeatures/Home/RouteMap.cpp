/*
 * Turns a list of lines into a painted map with live station buttons. The setters compare first,
 * store the new value and call rebuild(), which brings the buttons in step with the data and then
 * lets place() position them; a resize needs only place(). The picture has three layers: a cached
 * pixmap of labels and tracks, the child buttons, and the link overlay on top. What changes the
 * pixmap's content must clear m_staticValid, while a new selection touches the buttons alone.
 */
#include "MarrowbyFeatures/Home/RouteMap.h"

#include "MarrowbyFeatures/Home/MapPaint.h"
#include "MarrowbyFeatures/Home/StationButton.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace marrowby {

// Spreads the columns between x = 150 and x = width - 190. The longest line sets the column count,
// and the default of 2 is a lower bound, so the divisor is at least 1. With width 1000 and five
// columns the step is 660 / 4 = 165 and the last column stands at 810. A terminus caption starts
// 17 right of that centre and is 166 wide, so it ends at 993.
RouteGeometry RouteGeometry::of(const std::vector<Home::Line>& lines, qreal width) {
    RouteGeometry g;
    g.width = width;
    for (const auto& line : lines)
        g.columns = std::max(g.columns, static_cast<int>(line.stops.size()));
    g.step = (width - 340) / (g.columns - 1);
    return g;
}

// The interchange links, drawn over the stations and never dimmed.
class RouteMap::Links final : public QWidget {
public:
    explicit Links(RouteMap* map) : QWidget(map), m_map(map) {
        // The overlay covers the whole map, so without this it would take the clicks and hover
        // meant for the stations below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const RouteGeometry g = m_map->geometryFor(m_map->width());
        const qreal x = g.x(g.columns - 1);
        for (std::size_t i = 0; i < m_map->m_interchange.size(); ++i) {
            if (!m_map->m_interchange[i]) continue;
            // Flag i joins rows i and i + 1, so the link starts at the track height of the upper
            // row: for i = 1 that is y = 124.
            const QPointF topLeft(x - 3, RouteGeometry::rowHeight * static_cast<qreal>(i) + 24);
            paintInterchangeLink(painter, topLeft, devicePixelRatioF());
        }
    }

private:
    RouteMap* m_map;
};

RouteMap::RouteMap(Select select, QWidget* parent)
    : QWidget(parent), m_select(std::move(select)), m_links(new Links(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The interchange flags must be ready before rebuild(), which reads them for each terminus. There
// is one flag per neighbouring pair, so three lines give two flags; the empty case is handled
// apart because size() - 1 would wrap around.
void RouteMap::setLines(std::vector<Home::Line> lines) {
    if (lines == m_lines) return;
    m_lines = std::move(lines);
    m_staticValid = false;
    m_interchange.assign(m_lines.empty() ? 0 : m_lines.size() - 1, false);
    for (std::size_t i = 0; i + 1 < m_lines.size(); ++i)
        m_interchange[i] = Home::isInterchange(m_lines, static_cast<std::ptrdiff_t>(i));
    rebuild();
    // The size hints depend on the number of lines, so the parent layout has to ask again.
    updateGeometry();
}

void RouteMap::setSelected(std::optional<Home::Station> selected) {
    if (selected == m_selected) return;
    m_selected = std::move(selected);
    rebuild();
}

void RouteMap::setFocusLine(std::optional<std::string> focus) {
    if (focus == m_focus) return;
    m_focus = std::move(focus);
    m_staticValid = false;  // labels and tracks dim with their rows
    rebuild();
}

// Without a focus no row is dimmed; a focus that matches no slug dims them all.
bool RouteMap::isDimmed(const Home::Line& line) const {
    return m_focus && *m_focus != line.slug;
}

StationButton* RouteMap::station(const std::string& slug, std::int64_t setId) const {
    const auto it = m_stations.find({slug, setId});
    return it == m_stations.end() ? nullptr : it->second;
}

// The order is that of the map's keys, by slug and then set id, not the order on screen.
QList<StationButton*> RouteMap::stations() const {
    QList<StationButton*> out;
    for (const auto& [key, button] : m_stations) out.append(button);
    return out;
}

// Reuses the button of each (slug, set id) that is still shown and creates the others. A reused
// button leaves m_stations for `kept`, so whatever remains in m_stations after the loops belongs
// to no current stop and is deleted.
void RouteMap::rebuild() {
    const RouteGeometry g = geometryFor(width());
    std::map<std::pair<std::string, std::int64_t>, StationButton*> kept;
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        const Home::Line& line = m_lines[k];
        const GameSign sign = GameSign::of(line.slug);
        const auto n = line.stops.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Home::Stop& stop = line.stops[i];
            const bool terminus = i + 1 == n;
            StationButton::Look look;
            look.stop = stop;
            look.sign = sign;
            look.selected =
                m_selected && m_selected->game == line.slug && m_selected->setId == stop.id();
            look.terminus = terminus;
            // A terminus is an interchange when it links to the row below (flag k) or the row
            // above (flag k - 1). With flags {true, false} for three lines, rows 0 and 1 qualify
            // and row 2 does not.
            look.interchange = terminus && ((k < m_interchange.size() && m_interchange[k]) ||
                                            (k > 0 && m_interchange[k - 1]));
            look.labelWidth = terminus ? RouteGeometry::terminusLabelWidth : g.captionWidth();
            Home::Station target{line.slug, stop.id()};
            auto action = [this, target] {
                if (m_select) m_select(target);
            };
            const std::pair<std::string, std::int64_t> key{line.slug, stop.id()};
            StationButton* button = station(line.slug, stop.id());
            if (button) {
                m_stations.erase(key);
                button->setLook(std::move(look));
                button->setAction(std::move(action));
            } else {
                button = new StationButton(std::move(look), std::move(action), this);
                button->show();
            }
            button->setRowOpacity(isDimmed(line) ? dimmed : 1);
            kept.emplace(key, button);
        }
    }
    for (auto& [key, button] : m_stations) delete button;
    m_stations = std::move(kept);
    place();
    update();
}

// Moves each button so that the centre of its mark falls on the track. The mark is 18 wide, hence
// the 9, and markOrigin() takes off the margin inside the button: in row 1 the mark's top is at
// 115 and the button's at 101.
void RouteMap::place() {
    const RouteGeometry g = geometryFor(width());
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        const Home::Line& line = m_lines[k];
        const int offset = g.offset(line);
        for (std::size_t i = 0; i < line.stops.size(); ++i) {
            StationButton* button = station(line.slug, line.stops[i].id());
            if (!button) continue;
            // Only captions below the track depend on the column step; the terminus keeps its
            // fixed width. An unchanged width makes setLook() return at once.
            if (i + 1 != line.stops.size()) {
                StationButton::Look look = button->look();
                look.labelWidth = g.captionWidth();
                button->setLook(std::move(look));
            }
            const qreal x = g.x(offset + static_cast<int>(i));
            const QPointF mark(x - 9, RouteGeometry::rowHeight * static_cast<qreal>(k) + 24 - 9);
            button->move((mark - QPointF(StationButton::markOrigin())).toPoint());
        }
    }
    m_links->setGeometry(rect());
    // Buttons created by rebuild() are stacked above older siblings, so the overlay has to be
    // raised again.
    m_links->raise();
}

QSize RouteMap::sizeHint() const {
    return QSize(900, static_cast<int>(RouteGeometry::height(m_lines.size())));
}

QSize RouteMap::minimumSizeHint() const {
    return QSize(400, static_cast<int>(RouteGeometry::height(m_lines.size())));
}

// Rows have a fixed height, so the width does not matter: three lines need 316 at any width.
int RouteMap::heightForWidth(int) const {
    return static_cast<int>(RouteGeometry::height(m_lines.size()));
}

void RouteMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The step follows the width, so the cached tracks no longer match the new columns.
    m_staticValid = false;
    place();
}

// Draws what sits below the buttons. Each track runs from the line's first stop to the shared last
// column, so shorter lines start further right.
void RouteMap::paintStatic(QPainter& painter) const {
    const RouteGeometry g = geometryFor(width());
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        const Home::Line& line = m_lines[k];
        const GameSign sign = GameSign::of(line.slug);
        const QColor tube = sign.tube();
        painter.setOpacity(isDimmed(line) ? dimmed : 1);
        const qreal top = RouteGeometry::rowHeight * static_cast<qreal>(k);
        paintLineLabel(painter, QPointF(0, top + 14), sign, 13, 0.8, false,
                       RouteGeometry::labelWidth);
        const qreal from = g.x(g.offset(line));
        const qreal to = g.x(g.columns - 1);
        paintTrack(painter, QPointF(from, top + RouteGeometry::trackY), to - from, tube,
                   devicePixelRatioF());
    }
    painter.setOpacity(1);
}

void RouteMap::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    // The size is compared in device pixels, so a move to a screen with another scale also renews
    // the layer.
    if (!m_staticValid || m_static.size() != size() * dpr) {
        m_static = QPixmap(size() * dpr);
        // Set before the painter opens, so that paintStatic() can work in the same logical
        // coordinates as the widget.
        m_static.setDevicePixelRatio(dpr);
        m_static.fill(Qt::transparent);
        QPainter layer(&m_static);
        layer.setRenderHint(QPainter::Antialiasing);
        paintStatic(layer);
        m_staticValid = true;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_static);
}

}  // namespace marrowby
