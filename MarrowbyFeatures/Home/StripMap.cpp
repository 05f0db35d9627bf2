/*
 * Draws one transit line as a column of station buttons and keeps them in step with the given
 * state. setState stores the lines, selection and focus and calls rebuild, which picks the line,
 * finds its interchange partner and reuses or creates buttons. place then positions them and
 * records the content size that the size hints report, while paintEvent adds the line label and
 * the track from the positions place left. Clicks go out through the two callbacks, so a new
 * selection shows only after another setState.
 */
#include "MarrowbyFeatures/Home/StripMap.h"

#include "MarrowbyFeatures/Home/MapPaint.h"
#include "MarrowbyFeatures/Home/StationButton.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

namespace marrowby {

namespace {

// Room for the marks' glow; the panel around the strip pads the rest.
constexpr int kPad = StationButton::margin;

}  // namespace

StripMap::StripMap(Select select, SwitchLine switchLine, QWidget* parent)
    : QWidget(parent),
      m_select(std::move(select)),
      m_switchLine(std::move(switchLine)),
      m_change(new GlassButtonStyle(QString(), this)) {
    // Hidden explicitly, because Qt would otherwise show the child together with its parent;
    // rebuild shows it once there is a partner.
    m_change->hide();
    connect(m_change, &QAbstractButton::clicked, this, [this] {
        if (m_partner && m_switchLine) m_switchLine(m_lines[*m_partner].slug);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::size_t StripMap::shownIndex(const std::vector<Home::Line>& lines,
                                 const std::optional<std::string>& focus) {
    if (focus) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].slug == *focus) return i;
        }
    }
    // A focus that matches no slug falls back to the first line. An empty list also gives 0, so
    // callers must check the bounds, as shownLine does.
    return 0;
}

std::optional<std::size_t> StripMap::partner(const std::vector<Home::Line>& lines,
                                             std::size_t shown) {
    // Signed, so that for the first line a - 1 is -1 and not a huge unsigned index. With shown =
    // 1, the pairs at 1 and then 0 are tested, giving partner 2 or 0.
    const auto a = static_cast<std::ptrdiff_t>(shown);
    if (Home::isInterchange(lines, a)) return shown + 1;
    if (Home::isInterchange(lines, a - 1)) return shown - 1;
    return std::nullopt;
}

const Home::Line* StripMap::shownLine() const {
    return m_shown < m_lines.size() ? &m_lines[m_shown] : nullptr;
}

QList<StationButton*> StripMap::stations() const {
    return QList<StationButton*>(m_order.begin(), m_order.end());
}

void StripMap::setState(std::vector<Home::Line> lines, std::optional<Home::Station> selected,
                        std::optional<std::string> focus) {
    // Equal state returns early, which spares a rebuild, a relayout and a repaint.
    if (lines == m_lines && selected == m_selected && focus == m_focus) return;
    m_lines = std::move(lines);
    m_selected = std::move(selected);
    m_focus = std::move(focus);
    rebuild();
}

void StripMap::rebuild() {
    m_shown = shownIndex(m_lines, m_focus);
    m_partner = m_lines.empty() ? std::nullopt : partner(m_lines, m_shown);
    // Buttons still wanted move from m_stations to kept; whatever stays behind is deleted below.
    std::map<std::int64_t, StationButton*> kept;
    m_order.clear();
    if (const Home::Line* line = shownLine()) {
        const GameSign sign = GameSign::of(line->slug);
        for (std::size_t r = 0; r < line->stops.size(); ++r) {
            // Stops are read backwards: with 5 stops, row 0 shows index 4 and row 4 shows index 0.
            const Home::Stop& stop = line->stops[line->stops.size() - 1 - r];
            StationButton::Look look{
                stop,
                sign,
                m_selected && m_selected->game == line->slug && m_selected->setId == stop.id(),
                true,
                r == 0 && m_partner.has_value(),
                captionWidth};
            Home::Station target{line->slug, stop.id()};
            auto action = [this, target] {
                if (m_select) m_select(target);
            };
            StationButton* button = nullptr;
            // A button is reused only when both its set id and its line slug match. Erasing it
            // from the old map keeps it from being deleted with the leftovers.
            if (auto it = m_stations.find(stop.id());
                it != m_stations.end() && it->second->look().sign.slug == sign.slug) {
                button = it->second;
                m_stations.erase(it);
                button->setLook(std::move(look));
                button->setAction(std::move(action));
            } else {
                button = new StationButton(std::move(look), std::move(action), this);
                // A child added to a parent that is already visible stays hidden until shown.
                button->show();
            }
            kept.emplace(stop.id(), button);
            m_order.push_back(button);
        }
    }
    for (auto& [id, button] : m_stations) delete button;
    m_stations = std::move(kept);
    if (m_partner) {
        m_change->setText(QStringLiteral("Change here for ") +
                          GameSign::of(m_lines[*m_partner].slug).name);
        m_change->show();
    } else {
        m_change->hide();
    }
    // place must come first: it computes m_content, which the parent layout reads through sizeHint
    // after updateGeometry.
    place();
    updateGeometry();
    update();
}

void StripMap::place() {
    // The header: the line's name and plate, then 12 of padding.
    const Home::Line* line = shownLine();
    qreal y = kPad + (line ? lineLabelHeight(GameSign::of(line->slug), 14, 0, true) + 12 : 0);
    qreal right = 0;
    for (std::size_t r = 0; r < m_order.size(); ++r) {
        StationButton* button = m_order[r];
        const QSize hint = button->sizeHint();
        button->move(QPoint(kPad, static_cast<int>(y)) - StationButton::markOrigin());
        const qreal rowHeight = hint.height() - 2 * StationButton::margin;
        right = std::max<qreal>(right, kPad + hint.width() - 2 * StationButton::margin);
        y += rowHeight;
        if (r + 1 < m_order.size()) y += segmentHeight;
        // The change button goes under the first station, after the segment. If it is 26 high and
        // a second station follows, the gap between the two is 34 + 8 + 26 + 8 = 76.
        if (r == 0 && m_partner) {
            const QSize change = m_change->sizeHint();
            m_change->setGeometry(kPad + 30, static_cast<int>(y) + 8, change.width(),
                                  change.height());
            y += 8 + change.height() + 8;
        }
    }
    m_content = QSize(static_cast<int>(right) + kPad, static_cast<int>(y) + kPad);
}

QSize StripMap::sizeHint() const {
    return QSize(std::max(m_content.width(), 420), m_content.height());
}

QSize StripMap::minimumSizeHint() const {
    // Only the width may shrink below the size hint; the height stays that of the full content.
    return QSize(200, m_content.height());
}

void StripMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void StripMap::paintEvent(QPaintEvent*) {
    const Home::Line* line = shownLine();
    if (!line) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GameSign sign = GameSign::of(line->slug);
    const QColor tube = sign.tube();
    paintLineLabel(painter, QPointF(kPad, kPad), sign, 14, 0, true);
    // Segments hang under each station but the last, centred under its mark.
    for (std::size_t r = 0; r + 1 < m_order.size(); ++r) {
        const StationButton* button = m_order[r];
        const qreal top = button->y() + button->height() - StationButton::margin;
        const QRectF mark = button->markRect().translated(button->pos());
        paintTrackSegment(painter, QPointF(mark.center().x() - 2.5, top), tube,
                          devicePixelRatioF());
    }
}

}  // namespace marrowby
