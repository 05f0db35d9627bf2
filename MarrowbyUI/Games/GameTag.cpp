#include "MarrowbyUI/Games/GameTag.h"

#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

GameTag::GameTag(const QString& slug, bool kana, QWidget* parent)
    : GameTag(GameSign::of(slug), kana, parent) {}

GameTag::GameTag(GameSign sign, bool kana, QWidget* parent)
    : QWidget(parent), m_sign(std::move(sign)), m_plateShown(kana && !m_sign.kana.isEmpty()) {
    installAccessibleFactory();
    NeonText::Format name;
    name.text = m_sign.shortName;
    name.font = Theme::mono(12, FontWeight::medium);
    name.colour = Theme::secondary();
    name.glow = QColor(Qt::transparent);
    m_name.setFormat(std::move(name));
    if (m_plateShown) m_plate = KanaPlate::art(m_sign.kana, m_sign.tube());
    m_tubeKey = QStringLiteral("tube|h|%1x%2").arg(tubeSize.width()).arg(tubeSize.height());
    setAccessibleName(m_sign.name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QMargins GameTag::bleed() const {
    const int margin = m_plateShown ? m_plate.margin() : NeonGlow::margin(tubeGlow);
    return QMargins(margin, margin, margin, margin);
}

QSizeF GameTag::contentSize() const {
    qreal width = tubeSize.width() + spacing + m_name.size().width();
    qreal height = std::max(tubeSize.height(), m_name.size().height());
    if (m_plateShown) {
        width += spacing + m_plate.size().width();
        height = std::max(height, m_plate.size().height());
    }
    return QSizeF(width, height);
}

QSize GameTag::sizeHint() const {
    const QSizeF size = contentSize();
    return QSize(static_cast<int>(std::ceil(size.width())),
                 static_cast<int>(std::ceil(size.height())))
        .grownBy(bleed());
}

void GameTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = contentRect();
    const qreal midY = content.center().y();
    const QColor tube = m_sign.tube();
    qreal x = content.left();
    NeonGlow::draw(painter, QPointF(x, midY - tubeSize.height() / 2),
                   {m_tubeKey, tubeSize, tube, NeonGlow::layers(tubeGlow), devicePixelRatioF()},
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

}  // namespace marrowby
