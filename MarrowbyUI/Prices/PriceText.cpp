#include "MarrowbyUI/Prices/PriceText.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace marrowby {

PriceText::PriceText(std::optional<Money> money, const QFont& font, QWidget* parent)
    : QWidget(parent), m_money(std::move(money)) {
    installComponentAccessibleFactory();
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font.pixelSize() > 0) {
        m_font.setPixelSize(font.pixelSize());
    } else {
        m_font.setPointSizeF(font.pointSizeF());
    }
    m_font.setWeight(font.weight());
    m_text = m_money ? QString::fromStdString(MoneyFormat::format(*m_money, false, appLocale()))
                     : QStringLiteral("—");
    setAccessibleName(m_money ? m_text : tr("No price yet"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor PriceText::colour() const {
    return m_money ? Theme::text() : Theme::tertiary();
}

QSize PriceText::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
                 static_cast<int>(std::ceil(metrics.height())));
}

void PriceText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(colour());
    const QFontMetricsF metrics(m_font);
    painter.drawText(QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), m_text);
}

}  // namespace marrowby
