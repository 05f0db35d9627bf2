/*
 * Stacks a text vertically, one neon row per character, inside an outlined box with a shared glow.
 * The constructor does all the measuring: it splits the text, builds the rows and fixes the
 * content size, margin and glow key. The size hint and paintEvent only read those values, so they
 * agree on the geometry.
 */
#include "MarrowbyFeatures/Browse/VerticalSign.h"

#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QPainter>

#include <algorithm>

namespace marrowby {

QStringList VerticalSign::characters(const QString& text) {
    QStringList result;
    const std::string utf8 = text.toStdString();
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const std::string first = Unicode::firstCharacters(rest, 1);
        // An empty cluster would remove nothing from rest and the loop would not end.
        if (first.empty()) break;
        result.append(QString::fromStdString(first));
        rest.remove_prefix(first.size());
    }
    return result;
}

VerticalSign::VerticalSign(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setAccessibleName(QString());
    QFont font = Theme::kana(15);
    for (const QString& character : characters(text)) {
        NeonText::Format format;
        format.text = character;
        format.font = font;
        format.colour = Theme::magenta();
        m_rows.emplace_back(std::move(format));
    }
    qreal width = 0;
    qreal height = 0;
    for (const NeonText& row : m_rows) {
        width = std::max(width, row.size().width());
        height += row.size().height();
    }
    // Gaps lie between rows only: three rows add 2 * 4 = 8. Without the check an empty text would
    // subtract a gap.
    if (!m_rows.empty()) height += rowSpacing * (static_cast<qreal>(m_rows.size()) - 1);
    m_content = QSizeF(width + 2 * padX, height + 2 * padY);
    // The figure must equal the one paintEvent gives to NeonGlow::layers, since this margin
    // reserves the room for that glow.
    m_margin = NeonGlow::margin(9);
    // Font and colours are the same for every sign, so the text is enough to tell one picture from
    // another.
    m_key = QStringLiteral("vsign|") + text;
}

QStringList VerticalSign::rows() const {
    QStringList result;
    for (const NeonText& row : m_rows) result.append(row.format().text);
    return result;
}

QMargins VerticalSign::bleed() const {
    return QMargins(m_margin, m_margin, m_margin, m_margin);
}

QSize VerticalSign::sizeHint() const {
    return QSize(qCeil(m_content.width()), qCeil(m_content.height())).grownBy(bleed());
}

void VerticalSign::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect content = rect().marginsRemoved(bleed());
    NeonGlow::Request request;
    request.key = m_key;
    request.size = m_content;
    request.colour = Theme::magenta();
    request.layers = NeonGlow::layers(9);
    request.dpr = devicePixelRatioF();
    NeonGlow::draw(painter, content.topLeft(), request, [this](QPainter& p) {
        QColor outline = Theme::magenta();
        outline.setAlphaF(0.8f);
        p.setPen(QPen(outline, 1.5));
        // Insetting by half of the 1.5 pen keeps the whole stroke inside the content box.
        p.drawRect(QRectF(QPointF(0, 0), m_content).adjusted(0.75, 0.75, -0.75, -0.75));
        qreal y = padY;
        for (const NeonText& row : m_rows) {
            // Rows differ in width, so each is centred on its own; y advances by the row's height
            // and the same gap the constructor counted.
            const qreal x = (m_content.width() - row.size().width()) / 2;
            p.save();
            p.translate(x, y);
            row.paintContent(p);
            p.restore();
            y += row.size().height() + rowSpacing;
        }
    });
}

}  // namespace marrowby
