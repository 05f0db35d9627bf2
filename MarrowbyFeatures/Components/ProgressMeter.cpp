/*
 * Draws a progress bar with a line of text below it. setValues() stores the numbers and refresh()
 * derives the two texts, the accessible name and the layout size from them. paintEvent() takes the
 * bar's fill from displayedFraction(), which multiplies the current fraction by m_grow. The first
 * showEvent() moves m_grow from 0 to 1, either by an animation or in one step.
 */
#include "MarrowbyFeatures/Components/ProgressMeter.h"

#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {

QFont countsFont() {
    return Theme::mono(12, FontWeight::semibold);
}

QFont finishFont() {
    return Theme::mono(12, FontWeight::regular);
}

}  // namespace

ProgressMeter::ProgressMeter(QWidget* parent) : QWidget(parent), m_tint(Theme::accent()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each paint reads the theme and the motion setting again, so a repaint is enough when the
    // appearance changes.
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

void ProgressMeter::setValues(int owned, int total, std::optional<QString> toFinish) {
    // Equal values return early, which spares a new layout pass and a repaint.
    if (owned == m_owned && total == m_total && toFinish == m_toFinish) return;
    m_owned = owned;
    m_total = total;
    m_toFinish = std::move(toFinish);
    refresh();
}

void ProgressMeter::setTint(const QColor& tint) {
    if (tint == m_tint) return;
    m_tint = tint;
    update();
}

qreal ProgressMeter::displayedFraction() const {
    const qreal full = fraction(m_owned, m_total);
    // Under reduced motion m_grow is passed over, so switching the setting on during the growth
    // fills the bar at the next paint.
    if (Appearance::shared().reduceMotion()) return m_shown ? full : 0;
    return full * m_grow;
}

double ProgressMeter::fraction(int owned, int total) {
    // This also covers a negative total and keeps the division below away from zero.
    if (total < 1) return 0;
    return std::min(1.0, static_cast<double>(owned) / static_cast<double>(total));
}

int ProgressMeter::percent(int owned, int total) {
    if (total < 1) return 0;
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::min(100L, std::lround(fraction(owned, total) * 100.0)));
}

QString ProgressMeter::countsText(int owned, int total) {
    return QStringLiteral("%1 / %2 · %3%").arg(owned).arg(total).arg(percent(owned, total));
}

QString ProgressMeter::toFinishText(const QString& toFinish) {
    return QStringLiteral("· to finish ") + toFinish;
}

QString ProgressMeter::accessibleLabel(int owned, int total,
                                       const std::optional<QString>& toFinish) {
    QString label = QStringLiteral("%1 of %2 collected, %3 percent")
                        .arg(owned)
                        .arg(total)
                        .arg(percent(owned, total));
    if (toFinish) label += QStringLiteral(", ") + *toFinish + QStringLiteral(" to finish");
    return label;
}

void ProgressMeter::refresh() {
    m_counts = countsText(m_owned, m_total);
    m_finish = m_toFinish ? toFinishText(*m_toFinish) : QString();
    setAccessibleName(accessibleLabel(m_owned, m_total, m_toFinish));
    // The width hint depends on the two texts just rebuilt, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize ProgressMeter::sizeHint() const {
    const QFontMetricsF counts(countsFont());
    qreal width = counts.horizontalAdvance(m_counts);
    // The gap is counted only when there is a second text, matching what paintEvent() draws.
    if (!m_finish.isEmpty())
        width += spacing + QFontMetricsF(finishFont()).horizontalAdvance(m_finish);
    // The line takes the taller of the two fonts, even when only the counts are shown.
    const qreal line = std::max(counts.height(), QFontMetricsF(finishFont()).height());
    return {static_cast<int>(std::ceil(width)),
            barHeight + spacing + static_cast<int>(std::ceil(line))};
}

QSize ProgressMeter::minimumSizeHint() const {
    // A width of 0 lets a layout squeeze the meter below its text, while the height stays fixed.
    return {0, sizeHint().height()};
}

void ProgressMeter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows stop here, so the growth runs once in the widget's life.
    if (m_shown) return;
    m_shown = true;
    if (Appearance::shared().reduceMotion()) {
        // m_grow is set to the end even though displayedFraction() ignores it now; if reduced
        // motion is switched off later, the bar stays full instead of dropping to 0.
        m_grow = 1;
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(growMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Only the factor is animated. Counts that change midway are picked up at the next paint, and
    // the growth goes on towards the new fraction.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_grow = value.toReal();
        update();
    });
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), barHeight);
    painter.fillRect(bar, Theme::raised2());

    const qreal shown = displayedFraction();
    if (shown > 0 && bar.width() > 0) {
        // The glow is made once for the full bar and scaled with the fill, as the fill grows.
        const QSizeF size(bar.width(), barHeight);
        const NeonGlow::Request request{QStringLiteral("meter-fill-%1").arg(size.width()), size,
                                        m_tint, NeonGlow::layers(glowRadius), devicePixelRatioF()};
        painter.save();
        // Only the horizontal axis is scaled, and the bar starts at 0, so the fill keeps its left
        // edge: at 0.24 a bar 200 wide is filled to 48.
        painter.scale(shown, 1);
        NeonGlow::draw(painter, bar.topLeft(), request,
                       [&](QPainter& p) { p.fillRect(QRectF(QPointF(0, 0), size), m_tint); });
        painter.restore();
    }

    const QFontMetricsF counts(countsFont());
    const qreal lineTop = barHeight + spacing;
    // Taking the bar and gap off the hinted height leaves the line height that sizeHint() worked
    // out.
    const qreal lineHeight = sizeHint().height() - lineTop;
    painter.setFont(countsFont());
    painter.setPen(Theme::accent());
    const qreal countsWidth = counts.horizontalAdvance(m_counts);
    painter.drawText(QRectF(0, lineTop, countsWidth + 1, lineHeight), Qt::AlignVCenter, m_counts);
    if (!m_finish.isEmpty()) {
        painter.setFont(finishFont());
        painter.setPen(Theme::secondary());
        // This rectangle is as wide as the whole widget and so runs past its right edge, where the
        // widget's own clip cuts a text that does not fit.
        painter.drawText(QRectF(countsWidth + spacing, lineTop, width(), lineHeight),
                         Qt::AlignVCenter, m_finish);
    }
}

}  // namespace marrowby
