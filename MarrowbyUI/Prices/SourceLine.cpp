#include "MarrowbyUI/Prices/SourceLine.h"

#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <array>
#include <chrono>
#include <cmath>

namespace marrowby {

namespace {

struct KnownSource {
    const char* id;
    const char* name;
};

constexpr std::array kKnown{
    KnownSource{"cardmarket", "Cardmarket trend (EU)"},
    KnownSource{"justtcg", "TCG market (US)"},
    KnownSource{"scryfall", "Scryfall"},
    KnownSource{"lorcast", "Lorcast (US)"},
};

// First letter upper, the rest lower, per run of non-blanks; the blanks stay as they are.
QString capitalised(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const qsizetype length = c > 0xFFFF ? 2 : 1;
        const QString piece = text.mid(i, length);
        if (QChar::isSpace(c)) {
            result += piece;
            wordStart = true;
        } else {
            result += wordStart ? piece.toUpper() : piece.toLower();
            wordStart = false;
        }
        i += length;
    }
    return result;
}

Date systemNow() {
    return toDate(std::chrono::system_clock::now());
}

}  // namespace

SourceLine::SourceLine(std::optional<QString> source, std::optional<Date> observedAt,
                       bool estimated, QWidget* parent)
    : QWidget(parent),
      m_source(std::move(source)),
      m_observedAt(observedAt),
      m_estimated(estimated),
      m_font(Theme::mono(12, FontWeight::regular)) {
    installComponentAccessibleFactory();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
}

QString SourceLine::sourceName(const QString& source) {
    for (const KnownSource& known : kKnown) {
        if (source == QLatin1String(known.id)) return QString::fromUtf8(known.name);
    }
    return capitalised(source);
}

void SourceLine::setNow(Date now) {
    m_now = now;
    rebuild();
}

void SourceLine::rebuild() {
    m_parts.clear();
    m_sourceIndex = -1;
    if (m_estimated) m_parts << tr("Estimated from Near Mint");
    if (m_source) {
        m_sourceIndex = static_cast<int>(m_parts.size());
        m_parts << sourceName(*m_source);
    }
    if (m_observedAt) {
        m_parts << tr("· updated %1")
                       .arg(relativeTime(*m_observedAt, m_now.value_or(systemNow()), appLocale()));
    }
    setAccessibleName(m_parts.join(u' '));
    updateGeometry();
    update();
}

void SourceLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // "2 hours ago" goes stale while the view is away.
    if (m_observedAt && !m_now) rebuild();
}

QSize SourceLine::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    qreal width = 0;
    for (const QString& part : m_parts) width += metrics.horizontalAdvance(part);
    if (m_parts.size() > 1) width += spacing * static_cast<qreal>(m_parts.size() - 1);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())));
}

void SourceLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    qreal x = 0;
    for (int i = 0; i < m_parts.size(); ++i) {
        painter.setPen(i == m_sourceIndex ? Theme::text() : Theme::secondary());
        painter.drawText(QPointF(x, baseline), m_parts.at(i));
        x += metrics.horizontalAdvance(m_parts.at(i)) + spacing;
    }
}

}  // namespace marrowby
