#include "MarrowbyUI/Components/BrandMark.h"

#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {
constexpr qreal kSpacing = 8;
constexpr int kMargin = 12;  // the wider shadow
}  // namespace

BrandMark::BrandMark(qreal size, bool kana, QWidget* parent) : QWidget(parent), m_kana(kana) {
    installAccessibleFactory();
    NeonText::Format word;
    word.text = tr("TESMIRA");
    word.font = Theme::brand(size);
    word.colour = Theme::accent();
    word.glow = Theme::accent();
    word.layers = shadows;
    m_word.setFormat(std::move(word));
    if (m_kana) m_plate = KanaPlate::art(QStringLiteral("テスミラ"), Theme::magenta());
    setAccessibleName(tr("Tesmira"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QSizeF BrandMark::contentSize() const {
    QSizeF size = m_word.size();
    if (m_kana) {
        size.rwidth() += kSpacing + m_plate.size().width();
        size.setHeight(std::max(size.height(), m_plate.size().height()));
    }
    return size;
}

QMargins BrandMark::bleed() const {
    return QMargins(kMargin, kMargin, kMargin, kMargin);
}

QSize BrandMark::sizeHint() const {
    const QSizeF size = contentSize();
    return QSize(static_cast<int>(std::ceil(size.width())),
                 static_cast<int>(std::ceil(size.height())))
        .grownBy(bleed());
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = contentRect();
    const qreal midY = content.top() + content.height() / 2.0;
    m_word.paint(painter, QPointF(content.left(), midY - m_word.size().height() / 2));
    if (m_kana) {
        m_plate.paint(painter, QPointF(content.left() + m_word.size().width() + kSpacing,
                                       midY - m_plate.size().height() / 2));
    }
}

}  // namespace marrowby
