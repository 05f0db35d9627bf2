/*
 * Paints a station's mark and caption by hand and reports them to assistive technology. All
 * visible state comes from one Look: setLook() stores it, lays out the caption again only if its
 * text or shape changed, then renews the mark's key, the accessible name and the size. The colour
 * methods derive their answers from the Look and, for the caption, the hover flag. Painting, hit
 * testing and the size hint share the same caption geometry, so they must be changed together.
 */
#include "MarrowbyFeatures/Home/StationButton.h"

#include "MarrowbyFeatures/Home/HomeAccessibility.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace marrowby {

namespace {

// Gaps in the caption's geometry: from the mark to a caption at its right, from the mark to a
// caption below it, and from the name to the card count.
constexpr qreal kTerminusSpacing = 8;
constexpr qreal kBelowSpacing = 6;
constexpr qreal kCaptionSpacing = 2;
constexpr int kMaxNameLines = 2;

// Lays out at most two lines of `width`, stacked from the top; gives their height.
qreal layOutLines(QTextLayout& layout, qreal width) {
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0; i < kMaxNameLines; ++i) {
        QTextLine line = layout.createLine();
        // A short name runs out of text before the limit. Text beyond the second line gets no line
        // at all, which is how relayoutCaption() notices that the name was cut.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QString accessibleLabel(const StationButton::Look& look) {
    QString label = QStringLiteral("%1, %2, %3 cards")
                        .arg(QString::fromStdString(look.stop.set.name), look.sign.name)
                        .arg(look.stop.set.cards);
    if (look.stop.arriving) label += QStringLiteral(", prices arriving");
    return label;
}

}  // namespace

StationButton::StationButton(Look look, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_press(new PressStyle(this)) {
    installHomeAccessibleFactory();
    // Must be set before setLook() below, because the caption layout measures the card count with
    // this font.
    m_countFont = Theme::mono(12, FontWeight::regular);
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, while a mouse click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    // The action is looked up at click time, so setAction() takes effect without a new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
    m_look.labelWidth = -1;  // forces the first layout
    setLook(std::move(look));
}

StationButton::~StationButton() = default;

// Stores the new look before anything is derived from it, since relayoutCaption(), fill(), ring()
// and the size hint read m_look. A change of selection alone keeps the laid-out caption.
void StationButton::setLook(Look look) {
    if (look == m_look) return;
    const bool wasSelected = m_look.selected;
    const bool captionChanged = look.stop.set.name != m_look.stop.set.name ||
                                look.stop.set.cards != m_look.stop.set.cards ||
                                look.labelWidth != m_look.labelWidth ||
                                look.terminus != m_look.terminus;
    m_look = std::move(look);
    if (captionChanged) relayoutCaption();
    // The key spells out the three values that the drawing callback in paintEvent() uses. Marks
    // drawn alike share a key, and a change in any of the values gives another one.
    m_markKey = QStringLiteral("station|%1|%2|%3")
                    .arg(fill().name(QColor::HexArgb), ring().name(QColor::HexArgb))
                    .arg(ringWidth());
    setToolTip(literalText(QString::fromStdString(m_look.stop.set.name)));
    setAccessibleName(accessibleLabel(m_look));
    // RouteMap only moves its buttons, so the button has to fit itself to its caption.
    resize(sizeHint());
    update();
    // Sent after m_look is stored, so a client that reacts by asking for the state gets the new
    // one. A button built already selected sends it too, as the default look is unselected.
    if (wasSelected != m_look.selected) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void StationButton::setRowOpacity(qreal opacity) {
    if (m_opacity == opacity) return;
    m_opacity = opacity;
    update();
}

// Arriving prices win over an interchange, so such a terminus shows the canvas colour and not
// white.
QColor StationButton::fill() const {
    if (m_look.stop.arriving) return Theme::canvas();
    if (m_look.interchange) return QColor(Qt::white);
    return Theme::text();
}

QColor StationButton::ring() const {
    return m_look.selected ? Theme::accent() : m_look.sign.tube();
}

qreal StationButton::ringWidth() const {
    return m_look.selected ? 4 : 3;
}

QColor StationButton::glow() const {
    if (m_look.selected) return Theme::accent();
    if (m_look.interchange) return QColor(Qt::white);
    return m_look.sign.tube();
}

qreal StationButton::glowRadius() const {
    return m_look.selected || m_look.interchange ? 8 : 4;
}

// The order matters: a selected station keeps the accent colour whatever else holds, and a station
// with arriving prices does not brighten under the pointer.
QColor StationButton::captionColour() const {
    if (m_look.selected) return Theme::accent();
    if (m_look.stop.arriving) return Theme::tertiary();
    if (m_hover) return Theme::text();
    return Theme::secondary();
}

// Lays out the upper-cased name, then places the card count under it. It fills m_name, m_count,
// m_countRect and m_captionHeight, all relative to the caption's own origin, so moving the caption
// needs no new layout.
void StationButton::relayoutCaption() {
    QFont nameFont = Theme::display(13, FontWeight::semibold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    const QString name = QString::fromStdString(m_look.stop.set.name).toUpper();
    m_name = std::make_unique<QTextLayout>(name, nameFont);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_name->setTextOption(option);
    // Keeps the line width positive whatever label width the owner passes.
    const qreal width = std::max<qreal>(m_look.labelWidth, 1);
    qreal y = layOutLines(*m_name, width);
    // A name longer than two lines ends in an ellipsis on the second.
    if (m_name->lineCount() == kMaxNameLines) {
        const QTextLine last = m_name->lineAt(kMaxNameLines - 1);
        // True when the second line ends before the name does. If line two starts at 16 and holds
        // 14 characters of a 40-character name, 30 < 40: the first 16 characters stay and the rest
        // is shortened to one line. The ellipsis appended before eliding makes the tail end in one
        // even if it happens to fit.
        if (last.textStart() + last.textLength() < name.size()) {
            const QString head = name.left(last.textStart());
            const QString tail = QFontMetricsF(nameFont).elidedText(
                name.mid(last.textStart()) + QChar(0x2026), Qt::ElideRight, width);
            m_name = std::make_unique<QTextLayout>(head + tail, nameFont);
            m_name->setTextOption(option);
            // The replacement layout has no lines yet, and the height may differ from the first
            // attempt.
            y = layOutLines(*m_name, width);
        }
    }
    m_count = QStringLiteral("%1 cards").arg(m_look.stop.set.cards);
    const QFontMetricsF countMetrics(m_countFont);
    const qreal countTop = y + kCaptionSpacing;
    m_countRect =
        QRectF(0, countTop, countMetrics.horizontalAdvance(m_count), countMetrics.height());
    m_captionHeight = m_countRect.bottom();
}

QRectF StationButton::markRect() const {
    return QRectF(markOrigin(), QSizeF(markSize, markSize));
}

// Beside the mark for a terminus, at (40, 13); below it for the other stations, at (14, 38).
QRectF StationButton::captionRect() const {
    const QPointF origin = m_look.terminus
                               ? QPointF(margin + markSize + kTerminusSpacing, margin - 1)
                               : QPointF(margin, margin + markSize + kBelowSpacing);
    return QRectF(origin, QSizeF(m_look.labelWidth, m_captionHeight));
}

// Uses the natural width of each line, so the blank space to the right of a short line is not part
// of the text.
QList<QRectF> StationButton::textRects() const {
    QList<QRectF> rects;
    const QPointF origin = captionRect().topLeft();
    if (m_name) {
        for (int i = 0; i < m_name->lineCount(); ++i) {
            const QTextLine line = m_name->lineAt(i);
            rects.append(
                QRectF(origin + line.position(), QSizeF(line.naturalTextWidth(), line.height())));
        }
    }
    rects.append(m_countRect.translated(origin));
    return rects;
}

// Covers the mark and the caption plus the glow margin. A terminus with a 166 wide label ends at
// 206 and so asks for 220.
QSize StationButton::sizeHint() const {
    const QRectF caption = captionRect();
    const qreal right = std::max(caption.right(), margin + markSize);
    const qreal bottom = std::max(caption.bottom(), margin + markSize);
    return QSize(static_cast<int>(std::ceil(right)) + margin,
                 static_cast<int>(std::ceil(bottom)) + margin);
}

// The button's rectangle includes the glow margin and blank caption space; a press there is no
// click. The mark counts as its full square, corners included.
bool StationButton::hitButton(const QPoint& pos) const {
    const QPointF p(pos);
    if (markRect().contains(p)) return true;
    for (const QRectF& r : textRects()) {
        if (r.contains(p)) return true;
    }
    return false;
}

void StationButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    m_press->apply(painter, QRectF(rect()));

    NeonGlow::Request request{m_markKey, QSizeF(markSize, markSize), glow(),
                              NeonGlow::layers(glowRadius()), devicePixelRatioF()};
    // Draws in the mark's own coordinates, from 0 to 18, not in those of the widget.
    NeonGlow::draw(painter, markOrigin(), request, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = ringWidth();
        const QRectF circle(0, 0, markSize, markSize);
        p.setPen(Qt::NoPen);
        p.setBrush(fill());
        p.drawEllipse(circle);
        QPen pen(ring(), w);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the ring is inset by half its width to stay within the
        // mark. A selected ring of 4 moves in by 2 and its outer edge still meets 18.
        p.drawEllipse(circle.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    });

    const QPointF origin = captionRect().topLeft();
    painter.setPen(captionColour());
    if (m_name) m_name->draw(&painter, origin);
    // The name's layout carries its own font; the count is plain text and needs the painter's.
    painter.setFont(m_countFont);
    painter.setPen(Theme::tertiary());
    painter.drawText(m_countRect.translated(origin), Qt::AlignLeft | Qt::AlignTop, m_count);
}

void StationButton::enterEvent(QEnterEvent* event) {
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void StationButton::leaveEvent(QEvent* event) {
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

// Hover affects only the caption's colour, so a repaint is enough.
void StationButton::setHover(bool hover) {
    if (m_hover == hover) return;
    m_hover = hover;
    update();
}

}  // namespace marrowby
