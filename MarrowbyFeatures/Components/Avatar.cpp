/*
 * Paints a user's initial in a ringed, glowing circle and keeps the widget out of the
 * accessibility tree's useful content. The constructor and setText() reduce a text to its initial,
 * and paintEvent() draws that through NeonGlow. The widget is larger than the circle by the bleed
 * on each side, so layout and painting both go through bleed().
 */
#include "MarrowbyFeatures/Components/Avatar.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {

// Nothing for assistive technology: the name beside the avatar says it all.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Qt asks the installed factories in turn, so null for other objects lets the next one answer.
QAccessibleInterface* avatarFactory(const QString&, QObject* object) {
    if (auto* avatar = qobject_cast<Avatar*>(object)) return new HiddenAccessible(avatar);
    return nullptr;
}

void installFactory() {
    // The static initialiser runs once per process, so the factory is registered a single time
    // however many avatars are made.
    static const bool installed = [] {
        QAccessible::installFactory(avatarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

Avatar::Avatar(const QString& text, qreal size, QWidget* parent)
    : QWidget(parent), m_initial(initialOf(text)), m_size(size) {
    installFactory();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Avatar::setText(const QString& text) {
    const QString initial = initialOf(text);
    // Texts that share an initial look the same, so no repaint is needed.
    if (initial == m_initial) return;
    m_initial = initial;
    update();
}

QString Avatar::initialOf(const QString& text) {
    const std::string utf8 = text.toStdString();
    const std::string first = Unicode::firstCharacters(Unicode::trimBlanks(utf8), 1);
    return QString::fromStdString(Unicode::upper(first));
}

int Avatar::letterSize(qreal size) {
    // A circle of 40 gives 18.75, rounded to 19; one of 20 gives 9.375, which the minimum lifts to
    // 12.
    return std::max(12, static_cast<int>(std::round(size * 15 / 32)));
}

QMargins Avatar::bleed() const {
    const int margin = NeonGlow::margin(glowRadius);
    return {margin, margin, margin, margin};
}

QSize Avatar::sizeHint() const {
    // A fractional size is rounded up first, so the circle is not cut at its right and bottom
    // edges.
    const int side = static_cast<int>(std::ceil(m_size));
    return QSize(side, side).grownBy(bleed());
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF box(m_size, m_size);
    const QPointF topLeft(bleed().left(), bleed().top());
    // The key carries the size and the initial because both change what the callback below draws.
    const QString key = QStringLiteral("avatar|%1|%2").arg(m_size).arg(m_initial);
    const NeonGlow::Request request{key, box, Theme::accent(), NeonGlow::layers(glowRadius),
                                    devicePixelRatioF()};
    NeonGlow::draw(painter, topLeft, request, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(QPointF(0, 0), box);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::raised2());
        // The half-unit inset keeps the ring inside the box: a stroke 1 wide centred at 0.5 covers
        // 0 to 1.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        QColor ring = Theme::accent();
        ring.setAlphaF(0.8f);
        p.setPen(QPen(ring, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_initial.isEmpty()) return;
        QFont font = Theme::display(letterSize(m_size), FontWeight::semibold);
        // Only the family is replaced, by that of the application's default font; size and weight
        // stay as Theme::display() set them.
        font.setFamily(QFont().family());
        p.setFont(font);
        p.setPen(Theme::accent());
        p.drawText(circle, Qt::AlignCenter, m_initial);
    });
}

}  // namespace marrowby
