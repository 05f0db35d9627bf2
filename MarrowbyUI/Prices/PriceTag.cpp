#include "MarrowbyUI/Prices/PriceTag.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <cmath>

namespace marrowby {

namespace {

constexpr PriceTag::Metrics kTile{13, 12, 0, -0.2, 18, 8, 3, TagShape{8, 11, 2.5}, 7};
constexpr PriceTag::Metrics kPage{38, 18, 4, -1.2, 36, 20, 10, TagShape{16, 22, 3.5}, 14};
constexpr PriceTag::Metrics kHero{48, 18, 4, -1.2, 36, 20, 10, TagShape{16, 22, 3.5}, 14};

QStaticText prepared(const QString& text, const QFont& font) {
    QStaticText result(text);
    result.setTextFormat(Qt::PlainText);
    result.setPerformanceHint(QStaticText::AggressiveCaching);
    result.prepare(QTransform(), font);
    return result;
}

struct PunchedKey {
    QString key;
    qreal dpr;
    bool operator==(const PunchedKey&) const = default;
};

size_t qHash(const PunchedKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.key, key.dpr);
}

// The glowing tags with the hole cut through the glow as well. Cost in KiB.
QCache<PunchedKey, QPixmap>& punched() {
    static QCache<PunchedKey, QPixmap> c = [] {
        qAddPostRoutine([] { punched().clear(); });
        return QCache<PunchedKey, QPixmap>(8 * 1024);
    }();
    return c;
}

}  // namespace

const PriceTag::Metrics& PriceTag::metrics(Size size) {
    switch (size) {
        case Size::tile:
            return kTile;
        case Size::page:
            return kPage;
        case Size::hero:
            return kHero;
    }
    return kTile;
}

// ---- Art -------------------------------------------------------------------------------------

PriceTag::Art::Art(const std::optional<Money>& money, Size size,
                   const std::optional<QString>& label, const QString& empty,
                   std::string_view locale)
    : m_tagSize(size), m_lit(money.has_value()), m_label(label) {
    const Metrics& m = metrics(size);
    m_amount = money ? QString::fromStdString(MoneyFormat::format(*money, false, locale)) : empty;
    m_amountFont = m_lit ? Theme::mono(m.amountFont, FontWeight::semibold)
                         : Theme::mono(m.emptyFont, FontWeight::medium);
    m_amountFont.setLetterSpacing(QFont::AbsoluteSpacing, m.tracking);
    const QFontMetricsF amount(m_amountFont);
    m_amountText = prepared(m_amount, m_amountFont);
    m_amountAscent = amount.ascent();
    qreal width = amount.horizontalAdvance(m_amount);
    qreal height = amount.height();
    if (m_label) {
        m_labelFont = Theme::mono(12, FontWeight::medium);
        const QFontMetricsF labelMetrics(m_labelFont);
        m_labelText = prepared(*m_label, m_labelFont);
        m_labelAscent = labelMetrics.ascent();
        m_labelHeight = labelMetrics.height();
        width = std::max(width, labelMetrics.horizontalAdvance(*m_label));
        height += m_labelHeight + m.spacing;
    }
    m_size = QSizeF(m.leading + width + m.trailing, height + 2 * m.vertical);
    m_key = QStringLiteral("tag|%1|%2|%3|%4")
                .arg(static_cast<int>(size))
                .arg(m_lit)
                .arg(m_label ? *m_label : QStringLiteral("\x1f"), m_amount);
}

QString PriceTag::Art::accessibleName() const {
    return m_label ? *m_label + QStringLiteral(", ") + m_amount : m_amount;
}

void PriceTag::Art::paintContent(QPainter& painter) const {
    const Metrics& m = metrics(m_tagSize);
    const QRectF box(QPointF(0, 0), m_size);
    painter.fillPath(m.shape.path(box), m_lit ? Theme::tag() : Theme::tagOff());
    painter.setPen(m_lit ? Theme::tagInk() : Theme::tagOffInk());
    qreal y = m.vertical;
    if (m_label) {
        painter.setFont(m_labelFont);
        painter.drawStaticText(QPointF(m.leading, y), m_labelText);
        y += m_labelHeight + m.spacing;
    }
    painter.setFont(m_amountFont);
    painter.drawStaticText(QPointF(m.leading, y), m_amountText);
}

void PriceTag::Art::paint(QPainter& painter, const QPointF& topLeft) const {
    const Metrics& m = metrics(m_tagSize);
    const QColor glow = m_lit ? Theme::tag() : QColor(Qt::transparent);
    const QPointF origin(std::round(topLeft.x()), std::round(topLeft.y()));
    if (!NeonGlow::shows(glow)) {
        painter.save();
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(origin);
        paintContent(painter);
        painter.restore();
        return;
    }
    const qreal dpr = painter.device()->devicePixelRatioF();
    const NeonGlow::Request request{m_key, m_size, glow, NeonGlow::layers(m.glow), dpr};
    const int pad = NeonGlow::padding(request.layers, dpr);
    const PunchedKey key{m_key, dpr};
    if (const QPixmap* hit = punched().object(key)) {
        painter.drawPixmap(origin - QPointF(pad, pad), *hit);
        return;
    }
    QImage image = NeonGlow::composite(request, [this](QPainter& p) { paintContent(p); }).toImage();
    image.setDevicePixelRatio(dpr);
    {
        // The glow lies under the hole too; the hole shows what lies behind the tag.
        QPainter cut(&image);
        cut.setRenderHint(QPainter::Antialiasing);
        cut.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        cut.setPen(Qt::NoPen);
        cut.setBrush(Qt::black);
        cut.drawEllipse(QPointF(pad + m.shape.holeX, pad + m_size.height() / 2), m.shape.holeRadius,
                        m.shape.holeRadius);
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
    painter.drawPixmap(origin - QPointF(pad, pad), *pixmap);
    const int cost = std::max(1, static_cast<int>(pixmap->width() * pixmap->height() * 4 / 1024));
    punched().insert(key, pixmap, cost);
}

// ---- Widget ----------------------------------------------------------------------------------

PriceTag::PriceTag(std::optional<Money> money, Size size, std::optional<QString> label,
                   QString empty, bool ignite, QWidget* parent)
    : QWidget(parent),
      m_money(std::move(money)),
      m_size(size),
      m_label(std::move(label)),
      m_empty(std::move(empty)),
      m_ignites(ignite && m_money.has_value()),
      m_animation(new QSequentialAnimationGroup(this)) {
    installComponentAccessibleFactory();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    struct Step {
        qreal to;
        int ms;
        QEasingCurve::Type curve;
    };
    // 0.42 s in all, ending opaque.
    constexpr Step steps[] = {{0.35, 10, QEasingCurve::Linear},
                              {1.0, 150, QEasingCurve::InOutCubic},
                              {0.72, 60, QEasingCurve::Linear},
                              {1.0, 200, QEasingCurve::InOutCubic}};
    qreal from = 1.0;
    for (const Step& step : steps) {
        auto* animation = new QPropertyAnimation(this, "flicker", m_animation);
        animation->setStartValue(from);
        animation->setEndValue(step.to);
        animation->setDuration(step.ms);
        animation->setEasingCurve(step.curve);
        m_animation->addAnimation(animation);
        from = step.to;
    }
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

void PriceTag::setMoney(std::optional<Money> money) {
    if (money == m_money) return;
    m_money = std::move(money);
    rebuild();
}

void PriceTag::rebuild() {
    m_art = Art(m_money, m_size, m_label, m_empty, appLocale());
    setAccessibleName(m_art.accessibleName());
    updateGeometry();
    update();
}

void PriceTag::setFlicker(qreal value) {
    m_flicker = value;
    update();
}

QMargins PriceTag::bleed() const {
    const int margin = m_art.margin();
    return QMargins(margin, margin, margin, margin);
}

QSize PriceTag::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(m_art.size().width())),
                 static_cast<int>(std::ceil(m_art.size().height())))
        .grownBy(bleed());
}

void PriceTag::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_ignites || Appearance::shared().reduceMotion()) return;
    m_animation->stop();
    m_flicker = 1;
    m_animation->start();
}

void PriceTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_flicker);
    m_art.paint(painter, contentRect().topLeft());
}

}  // namespace marrowby
