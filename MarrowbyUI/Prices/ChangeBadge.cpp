#include "MarrowbyUI/Prices/ChangeBadge.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace marrowby {

namespace {

QStaticText prepared(const QString& text, const QFont& font) {
    QStaticText result(text);
    result.setTextFormat(Qt::PlainText);
    result.setPerformanceHint(QStaticText::AggressiveCaching);
    result.prepare(QTransform(), font);
    return result;
}

std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<double> ChangeBadge::fraction(std::int64_t change, std::optional<std::int64_t> base) {
    if (!base) return std::nullopt;
    std::int64_t earlier = 0;
    if (__builtin_sub_overflow(*base, change, &earlier)) {
        // Out of 64 bits: still a well-defined, nonzero earlier amount.
        const double wide = static_cast<double>(*base) - static_cast<double>(change);
        return static_cast<double>(change) / wide;
    }
    if (earlier == 0) return std::nullopt;
    return static_cast<double>(change) / static_cast<double>(earlier);
}

ChangeBadge::Direction ChangeBadge::directionOf(std::int64_t change) {
    if (change > 0) return Direction::up;
    if (change < 0) return Direction::down;
    return Direction::unchanged;
}

const char* ChangeBadge::symbolName(Direction direction) {
    switch (direction) {
        case Direction::up:
            return "arrowtriangle.up.fill";
        case Direction::down:
            return "arrowtriangle.down.fill";
        case Direction::unchanged:
            return "square.fill";
    }
    return "square.fill";
}

QString ChangeBadge::word(Direction direction) {
    switch (direction) {
        case Direction::up:
            return tr("up");
        case Direction::down:
            return tr("down");
        case Direction::unchanged:
            return tr("unchanged");
    }
    return {};
}

// ---- Art -------------------------------------------------------------------------------------

ChangeBadge::Art::Art(std::optional<std::int64_t> change, std::optional<std::int64_t> base,
                      const QString& currency, bool showAmount, std::string_view locale)
    : m_change(change) {
    if (!change) return;
    m_direction = directionOf(*change);
    const std::string code = currency.toStdString();
    const std::optional<double> pct = fraction(*change, base);
    QStringList spoken{word(m_direction)};
    if (showAmount) {
        m_amount = QString::fromStdString(MoneyFormat::formatSigned(*change, code, locale));
        // The magnitude, in the plain currency form: the word says the direction.
        const std::uint64_t size = magnitude(*change);
        const std::int64_t spokenMinor = size > static_cast<std::uint64_t>(INT64_MAX)
                                             ? INT64_MAX
                                             : static_cast<std::int64_t>(size);
        spoken << QString::fromStdString(MoneyFormat::format(spokenMinor, code, false, locale));
    }
    if (pct) {
        const QString text = QString::fromStdString(MoneyFormat::percent(*pct, locale));
        m_percent = showAmount ? QStringLiteral("(") + text + QStringLiteral(")") : text;
        spoken << percentMagnitude(*pct, locale);
    }
    // The parts that are present, one blank between each.
    m_spoken = spoken.join(u' ');

    m_font = Theme::mono(12, FontWeight::medium);
    const QFontMetricsF metrics(m_font);
    m_textHeight = metrics.height();
    qreal width = symbolSize;
    if (!m_amount.isEmpty()) {
        m_amountText = prepared(m_amount, m_font);
        m_amountWidth = metrics.horizontalAdvance(m_amount);
        width += spacing + m_amountWidth;
    }
    if (!m_percent.isEmpty()) {
        m_percentText = prepared(m_percent, m_font);
        width += spacing + metrics.horizontalAdvance(m_percent);
    }
    m_size = QSizeF(width, std::max(m_textHeight, symbolSize));
    m_key = QStringLiteral("badge|%1|%2|%3")
                .arg(static_cast<int>(m_direction))
                .arg(m_amount, m_percent);
}

QColor ChangeBadge::Art::colour() const {
    switch (m_direction) {
        case Direction::up:
            return Theme::up();
        case Direction::down:
            return Theme::down();
        case Direction::unchanged:
            return Theme::secondary();
    }
    return Theme::secondary();
}

void ChangeBadge::Art::paintContent(QPainter& painter) const {
    const QColor c = colour();
    const qreal midY = m_size.height() / 2;
    Symbols::paint(painter, QRectF(0, midY - symbolSize / 2, symbolSize, symbolSize),
                   QString::fromLatin1(symbolName(m_direction)), c);
    painter.setFont(m_font);
    painter.setPen(c);
    qreal x = symbolSize + spacing;
    const qreal top = midY - m_textHeight / 2;
    if (!m_amount.isEmpty()) {
        painter.drawStaticText(QPointF(x, top), m_amountText);
        x += m_amountWidth + spacing;
    }
    if (!m_percent.isEmpty()) painter.drawStaticText(QPointF(x, top), m_percentText);
}

void ChangeBadge::Art::paint(QPainter& painter, const QPointF& topLeft) const {
    if (isEmpty()) return;
    const NeonGlow::Request request{m_key, m_size, colour(), NeonGlow::layers(glowRadius),
                                    painter.device()->devicePixelRatioF()};
    NeonGlow::draw(painter, topLeft, request, [this](QPainter& p) { paintContent(p); });
}

// ---- Widget ----------------------------------------------------------------------------------

ChangeBadge::ChangeBadge(std::optional<std::int64_t> change, std::optional<std::int64_t> base,
                         const QString& currency, bool showAmount, QWidget* parent)
    : QWidget(parent), m_art(change, base, currency, showAmount, appLocale()) {
    installComponentAccessibleFactory();
    setAccessibleName(m_art.accessibleName());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a change the badge takes no space, not even a layout's spacing.
    if (m_art.isEmpty()) hide();
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QMargins ChangeBadge::bleed() const {
    const int margin = m_art.margin();
    return QMargins(margin, margin, margin, margin);
}

QSize ChangeBadge::sizeHint() const {
    if (m_art.isEmpty()) return QSize(0, 0);
    return QSize(static_cast<int>(std::ceil(m_art.size().width())),
                 static_cast<int>(std::ceil(m_art.size().height())))
        .grownBy(bleed());
}

void ChangeBadge::paintEvent(QPaintEvent*) {
    if (m_art.isEmpty()) return;
    QPainter painter(this);
    m_art.paint(painter, contentRect().topLeft());
}

}  // namespace marrowby
