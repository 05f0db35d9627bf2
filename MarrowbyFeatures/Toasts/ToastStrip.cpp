/*
 * Draws one toast as a glowing plate with an icon, up to two lines of text, an optional Undo
 * button and a Dismiss button. setToast() takes over the content, and layoutFor() sizes the strip
 * for a given width, breaks the text and places the buttons; paintEvent() only draws from what
 * those two stored. Clicks and hovering are passed to the toast center with the toast's id. The
 * widget is larger than its plate by the glow's bleed, so the code keeps plate and widget
 * coordinates apart.
 */
#include "MarrowbyFeatures/Toasts/ToastStrip.h"

#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace marrowby {

namespace {

constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kSpacing = 12;
constexpr int kIcon = 12;
constexpr int kCross = 11;
constexpr int kCrossBox = 16;  // the Dismiss button's hit area around its 11-point cross
constexpr qreal kCut = 9;
constexpr qreal kIconGlow = 5;
constexpr qreal kPlateGlow = 8;
constexpr int kMinTextWidth = 40;

NeonGlow::Layers plateGlow() {
    NeonGlow::Layers layers = NeonGlow::layers(kPlateGlow);
    for (NeonGlow::Layer& layer : layers) layer.opacity *= 0.5;
    return layers;
}

// The plain cross that dismisses; named for assistive technology.
class DismissButton final : public QAbstractButton {
public:
    explicit DismissButton(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(QStringLiteral("Dismiss"));
        setCursor(Qt::ArrowCursor);
        // The Tab key reaches the button, but a click on it does not take the keyboard focus from
        // where it was.
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(kCrossBox, kCrossBox);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF box((width() - kCross) / 2.0, (height() - kCross) / 2.0, kCross, kCross);
        Symbols::paint(painter, box, QStringLiteral("xmark"), Theme::tertiary());
    }
};

class StripAccessible final : public QAccessibleWidget {
public:
    explicit StripAccessible(ToastStrip* strip)
        : QAccessibleWidget(strip, QAccessible::Notification) {}

    // Read from the strip, so an update in place changes no widget property and sends nothing
    // of its own: the announcer speaks for it.
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<ToastStrip*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* stripFactory(const QString&, QObject* object) {
    // Null for other objects lets Qt go on to its other factories.
    if (auto* strip = qobject_cast<ToastStrip*>(object)) return new StripAccessible(strip);
    return nullptr;
}

}  // namespace

void ToastStrip::installAccessibility() {
    // The initialiser of a function's static runs once, so however many strips are made, the
    // factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&stripFactory);
        return true;
    }();
    (void)installed;
}

ToastStrip::ToastStrip(ToastCenter* center, const ToastCenter::Toast& toast, QWidget* parent)
    : QWidget(parent),
      m_center(center),
      m_id(toast.id),
      m_undo(new GlassButtonStyle(QStringLiteral("Undo"), this)),
      m_dismiss(new DismissButton(this)),
      m_font(Theme::display(13, FontWeight::regular)) {
    installAccessibility();
    setAttribute(Qt::WA_Hover);
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (m_center) m_center->undo(m_id);
    });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        if (m_center) m_center->dismiss(m_id);
    });
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    setToast(toast);
}

// Neither the size nor the broken lines change here, so layoutFor() has to follow for new text to
// appear; the overlay's sync() does this through layoutTargets().
void ToastStrip::setToast(const ToastCenter::Toast& toast) {
    m_text = toast.text;
    m_warn = toast.warn;
    m_hasUndo = toast.hasUndo;
    m_undo->setVisible(m_hasUndo);
    rebuildKeys();
    update();
}

QString ToastStrip::iconName() const {
    return m_warn ? QStringLiteral("diamond.fill") : QStringLiteral("checkmark");
}

QColor ToastStrip::tint() const {
    return m_warn ? Theme::warn() : Theme::accent();
}

int ToastStrip::bleed() {
    return NeonGlow::margin(kPlateGlow);
}

// Works in plate sizes, without the bleed. Without Undo the fixed parts take 16 + 12 + 12 + 12 +
// 16 + 16 = 84. With a limit of 300 that leaves 216 for text: a text 150 wide keeps its width on
// one line and gives a plate of 234, while one 250 wide gets 216, two lines and the full 300.
ToastStrip::Metrics ToastStrip::metricsFor(int maxWidth) const {
    const QFontMetrics metrics(m_font);
    const bool undo = m_hasUndo;
    const QSize undoSize = m_undo->sizeHint().shrunkBy(m_undo->bleed());
    int fixed = kPadX + kIcon + kSpacing + kSpacing + kCrossBox + kPadX;
    if (undo) fixed += kSpacing + undoSize.width();
    const int limit = std::min(maxWidth, maxPlateWidth);
    const int natural = metrics.horizontalAdvance(m_text) + 1;
    // The minimum wins over the limit: with a limit of 100 only 16 would be left, the text still
    // gets 40, and the plate grows to 124.
    const int textWidth = std::max(kMinTextWidth, std::min(natural, limit - fixed));
    const int lines = natural > textWidth ? 2 : 1;
    const int textHeight = lines == 1 ? metrics.height() : metrics.lineSpacing() + metrics.height();
    // The tallest part decides, so with the cross box of 16 and the padding of 10 above and below,
    // a plate is at least 36 high.
    int inner = std::max({textHeight, kCrossBox, kIcon});
    if (undo) inner = std::max(inner, undoSize.height());
    return {textWidth, fixed + textWidth, inner + 2 * kPadY};
}

QSize ToastStrip::plateSizeFor(int maxWidth) const {
    const Metrics m = metricsFor(maxWidth);
    return {m.plateWidth, m.plateHeight};
}

QRect ToastStrip::plateRect() const {
    const int b = bleed();
    return rect().adjusted(b, b, -b, -b);
}

void ToastStrip::layoutFor(int maxWidth) {
    const Metrics m = metricsFor(maxWidth);
    const int b = bleed();
    resize(m.plateWidth + 2 * b, m.plateHeight + 2 * b);

    // Two lines at most; what does not fit ends in an ellipsis on the second.
    const QFontMetrics metrics(m_font);
    m_lines.clear();
    QTextLayout layout(m_text, m_font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(m.textWidth);
        m_lines.append(m_text.mid(first.textStart(), first.textLength()).trimmed());
        // All that the first line did not take is cut to a single second line, wherever
        // QTextLayout would have broken it next.
        const QString rest = m_text.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty()) {
            m_lines.append(metrics.elidedText(rest, Qt::ElideRight, m.textWidth));
        }
    }
    layout.endLayout();

    const int centreY = b + m.plateHeight / 2;
    int x = b + kPadX + kIcon + kSpacing;
    const int textHeight =
        m_lines.size() > 1 ? metrics.lineSpacing() + metrics.height() : metrics.height();
    // drawText() places text by its baseline, so the ascent is added to the top of the block. With
    // the centre at 40, a block 34 high and an ascent of 13, the baseline is at 40 - 17 + 13 = 36.
    m_textOrigin = QPoint(x, centreY - textHeight / 2 + metrics.ascent());
    m_lineStep = metrics.lineSpacing();
    x += m.textWidth + kSpacing;
    if (m_hasUndo) {
        const QMargins undoBleed = m_undo->bleed();
        const QSize hint = m_undo->sizeHint();
        const QSize content = hint.shrunkBy(undoBleed);
        // The button's widget includes a bleed of its own. Shifting it left and up by that much
        // puts its visible part at x and on the centre line, and x then advances by the visible
        // width only.
        m_undo->setGeometry(x - undoBleed.left(), centreY - content.height() / 2 - undoBleed.top(),
                            hint.width(), hint.height());
        x += content.width() + kSpacing;
    }
    m_dismiss->move(x, centreY - kCrossBox / 2);
    rebuildKeys();
    update();
}

// The keys spell out what the drawings depend on: a plate of 300 by 40 gives "toast.plate|300x40|"
// and then the colour with its alpha. The icon's size is constant, so its key carries only name
// and colour.
void ToastStrip::rebuildKeys() {
    const QRect plate = plateRect();
    const QString colour = tint().name(QColor::HexArgb);
    m_plateKey =
        QStringLiteral("toast.plate|%1x%2|%3").arg(plate.width()).arg(plate.height()).arg(colour);
    m_iconKey = QStringLiteral("toast.icon|%1|%2").arg(iconName(), colour);
}

// From here on enterEvent() and leaveEvent() return early, so a strip on its way out sends no more
// hold() calls, and the mouse no longer reaches it or its buttons.
void ToastStrip::setLeaving() {
    m_leaving = true;
    m_hovered = false;
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToastStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QRect plate = plateRect();
    const QColor colour = tint();

    const QSizeF plateSize = plate.size();
    NeonGlow::draw(painter, plate.topLeft(), {m_plateKey, plateSize, colour, plateGlow(), dpr},
                   [plateSize, colour](QPainter& p) {
                       p.setRenderHint(QPainter::Antialiasing);
                       const QRectF box(QPointF(0, 0), plateSize);
                       p.fillPath(CutCornerShape{kCut}.path(box), Theme::raised());
                       QColor outline = colour;
                       outline.setAlphaF(0.85f);
                       // The half-pixel inset centres the one-pixel pen on the plate's outermost
                       // pixels; on the edge itself, half of the line would fall outside.
                       p.strokePath(CutCornerShape{kCut}.path(box.adjusted(0.5, 0.5, -0.5, -0.5)),
                                    QPen(outline, 1));
                   });

    const QString icon = iconName();
    // QRect::center() rounds down to a whole pixel, and the 0.5 makes up for it at odd heights. A
    // plate with its top at 10 and 37 high has center().y() at 28 and its middle at 28.5, so the
    // icon starts at 22.5.
    const QPointF iconAt(plate.left() + kPadX, plate.center().y() + 0.5 - kIcon / 2.0);
    NeonGlow::draw(painter, iconAt,
                   {m_iconKey, QSizeF(kIcon, kIcon), colour, NeonGlow::layers(kIconGlow), dpr},
                   [&icon, colour](QPainter& p) {
                       Symbols::paint(p, QRectF(0, 0, kIcon, kIcon), icon, colour);
                   });

    painter.setFont(m_font);
    painter.setPen(Theme::text());
    const int lineStep = m_lineStep;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        painter.drawText(m_textOrigin + QPoint(0, static_cast<int>(i) * lineStep), m_lines[i]);
    }
}

void ToastStrip::enterEvent(QEnterEvent*) {
    // m_hovered lets only changes through, so the calls to hold() alternate between true and
    // false, starting with true.
    if (m_leaving || m_hovered) return;
    m_hovered = true;
    if (m_center) m_center->hold(m_id, true);
}

void ToastStrip::leaveEvent(QEvent*) {
    if (m_leaving || !m_hovered) return;
    m_hovered = false;
    if (m_center) m_center->hold(m_id, false);
}

}  // namespace marrowby
