#include "MarrowbyUI/Games/GameTag.h"

#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

GameTag::Art::Art(GameSign sign, bool kana)
    : m_sign(std::move(sign)), m_plateShown(kana && !m_sign.kana.isEmpty()) {
    NeonText::Format name;
    name.text = m_sign.shortName;
    name.font = Theme::mono(12, FontWeight::medium);
    name.colour = Theme::secondary();
    name.glow = QColor(Qt::transparent);
    m_name.setFormat(std::move(name));
    if (m_plateShown) m_plate = KanaPlate::art(m_sign.kana, m_sign.tube());
    qreal width = tubeSize.width() + spacing + m_name.size().width();
    qreal height = std::max(tubeSize.height(), m_name.size().height());
    if (m_plateShown) {
        width += spacing + m_plate.size().width();
        height = std::max(height, m_plate.size().height());
    }
    m_size = QSizeF(width, height);
}

int GameTag::Art::margin() const {
    return m_plateShown ? m_plate.margin() : NeonGlow::margin(tubeGlow);
}

void GameTag::Art::paint(QPainter& painter, const QPointF& topLeft) const {
    static const QString tubeKey =
        QStringLiteral("tube|h|%1x%2").arg(tubeSize.width()).arg(tubeSize.height());
    const qreal midY = topLeft.y() + m_size.height() / 2;
    const QColor tube = m_sign.tube();
    qreal x = topLeft.x();
    NeonGlow::draw(painter, QPointF(x, midY - tubeSize.height() / 2),
                   {tubeKey, tubeSize, tube, NeonGlow::layers(tubeGlow),
                    painter.device()->devicePixelRatioF()},
                   [tube](QPainter& p) {
                       p.setPen(Qt::NoPen);
                       p.setBrush(tube);
                       p.drawRoundedRect(QRectF(QPointF(0, 0), tubeSize), tubeSize.height() / 2,
                                         tubeSize.height() / 2);
                   });
    x += tubeSize.width() + spacing;
    m_name.paint(painter, QPointF(x, midY - m_name.size().height() / 2));
    if (m_plateShown) {
        x += m_name.size().width() + spacing;
        m_plate.paint(painter, QPointF(x, midY - m_plate.size().height() / 2));
    }
}

GameTag::GameTag(const QString& slug, bool kana, QWidget* parent)
    : GameTag(GameSign::of(slug), kana, parent) {}

GameTag::GameTag(GameSign sign, bool kana, QWidget* parent)
    : QWidget(parent), m_art(std::move(sign), kana) {
    installAccessibleFactory();
    setAccessibleName(m_art.sign().name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QMargins GameTag::bleed() const {
    const int margin = m_art.margin();
    return QMargins(margin, margin, margin, margin);
}

QSize GameTag::sizeHint() const {
    const QSizeF size = m_art.size();
    return QSize(static_cast<int>(std::ceil(size.width())),
                 static_cast<int>(std::ceil(size.height())))
        .grownBy(bleed());
}

void GameTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = contentRect();
    m_art.paint(painter, QPointF(content.left(), content.center().y() - m_art.size().height() / 2));
}

}  // namespace marrowby
