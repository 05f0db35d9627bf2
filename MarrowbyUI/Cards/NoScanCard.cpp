#include "MarrowbyUI/Cards/NoScanCard.h"

#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {

struct Metrics {
    qreal signSize, kanaSize, noScanSize, nameSize;
    qreal spacing, padY, padX, outer, frameInset, gradientRadius;
};
constexpr Metrics kLarge{16, 14, 30, 13, 10, 14, 12, 18, 12, 320};
constexpr Metrics kSmall{10, 9, 15, 12, 6, 8, 6, 10, 6, 140};

const Metrics& metrics(bool large) {
    return large ? kLarge : kSmall;
}

NeonText sign(const QString& text, QFont font, qreal tracking, const QColor& colour, qreal glow) {
    if (tracking > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    NeonText::Format format;
    format.text = text;
    format.font = font;
    format.colour = colour;
    format.glow = colour;
    format.layers = NeonGlow::layers(glow);
    return NeonText(std::move(format));
}

struct Key {
    QSize size;
    qreal dpr;
    bool large;
    bool flat;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) {
    return qHashMulti(seed, key.size.width(), key.size.height(), key.dpr, key.large, key.flat);
}

// Cost in KiB.
QCache<Key, QImage>& cache() {
    static QCache<Key, QImage> c = [] {
        qAddPostRoutine([] { cache().clear(); });
        return QCache<Key, QImage>(48 * 1024);
    }();
    return c;
}

// Blends the dots straight into the opaque picture: thousands of fillRect calls cost more than
// the whole rest of the card.
void stipple(QImage& image, qreal width, qreal height, qreal dpr) {
    const QColor dot = Theme::rgb(0xBFD0FF);
    const int side = std::max(1, static_cast<int>(std::lround(dpr)));
    const bool whole = std::fabs(dpr - side) < 1e-9;
    if (!whole) {
        QPainter painter(&image);
        for (const NoScanCard::Dot& d : NoScanCard::dots(width, height)) {
            QColor c = dot;
            c.setAlphaF(static_cast<float>(d.alpha));
            painter.fillRect(QRectF(d.x, d.y, 1, 1), c);
        }
        return;
    }
    const int w = image.width();
    const int h = image.height();
    for (const NoScanCard::Dot& d : NoScanCard::dots(width, height)) {
        const int a = static_cast<int>(std::lround(d.alpha * 255));
        if (a == 0) continue;
        for (int dy = 0; dy < side; ++dy) {
            const int y = static_cast<int>(d.y) * side + dy;
            if (y >= h) break;
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int dx = 0; dx < side; ++dx) {
                const int x = static_cast<int>(d.x) * side + dx;
                if (x >= w) break;
                const QRgb under = line[x];
                const auto mix = [a](int top, int bottom) {
                    return (top * a + bottom * (255 - a) + 127) / 255;
                };
                line[x] = qRgb(mix(dot.red(), qRed(under)), mix(dot.green(), qGreen(under)),
                               mix(dot.blue(), qBlue(under)));
            }
        }
    }
}

}  // namespace

NoScanCard::NoScanCard(const QString& name, std::optional<QString> code, bool large,
                       QWidget* parent)
    : QWidget(parent), m_name(name), m_code(std::move(code)), m_large(large) {
    installComponentAccessibleFactory();
    setAccessibleName(tr("%1, no image yet").arg(m_name));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

std::vector<NoScanCard::Dot> NoScanCard::dots(qreal width, qreal height) {
    std::vector<Dot> result;
    if (!(width > 0) || !(height > 0)) return result;
    const auto n = static_cast<quint64>(width * height / 26);
    if (n == 0) return result;
    const auto boundX = static_cast<quint64>(std::max<qreal>(width, 1));
    const auto boundY = static_cast<quint64>(std::max<qreal>(height, 1));
    result.reserve(n);
    quint64 s = seed;
    const auto next = [&s] { s = s * 6364136223846793005ull + 1442695040888963407ull; };
    for (quint64 i = 0; i < n; ++i) {
        next();
        const quint64 x = (s >> 33) % boundX;
        next();
        const quint64 y = (s >> 33) % boundY;
        const qreal alpha = static_cast<qreal>((s >> 20) % 100) / 100 * 0.18;
        result.push_back({static_cast<quint32>(x), static_cast<quint32>(y), alpha});
    }
    return result;
}

void NoScanCard::clearCache() {
    cache().clear();
}

QImage NoScanCard::background(QSize size, qreal dpr, bool large, bool reduceTransparency) {
    const Key key{size, dpr, large, reduceTransparency};
    if (const QImage* hit = cache().object(key)) return *hit;
    const int w = std::max(1, static_cast<int>(std::ceil(size.width() * dpr)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height() * dpr)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    {
        const QRectF rect(QPointF(0, 0), QSizeF(size));
        QRadialGradient gradient(rect.center(), metrics(large).gradientRadius);
        gradient.setColorAt(0, QColor(27, 18, 64));
        gradient.setColorAt(0.5, QColor(11, 15, 34));
        gradient.setColorAt(1, QColor(7, 9, 18));
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, w / dpr, h / dpr), gradient);
    }
    if (!reduceTransparency) {
        stipple(image, size.width(), size.height(), dpr);
        QPainter painter(&image);
        const QColor line(255, 255, 255, 13);  // white at 0.05
        for (int y = 0; y < size.height(); y += 3) {
            painter.fillRect(QRectF(0, y, size.width(), 1), line);
        }
    }
    const int cost = std::max(1, static_cast<int>(image.sizeInBytes() / 1024));
    cache().insert(key, new QImage(image), cost);
    return image;
}

NoScanCard::Caption::Caption(const QString& name, const std::optional<QString>& code, bool large,
                             qreal width)
    : m_large(large) {
    const Metrics& m = metrics(large);
    m_signs[0] = sign(tr("SIGNAL LOST"), Theme::display(m.signSize, FontWeight::bold), 2,
                      Theme::magenta(), 8);
    m_signs[1] = sign(tr("信号なし"), Theme::kana(m.kanaSize), 0, Theme::magenta(), 6);
    m_signs[2] =
        sign(tr("NO SCAN"), Theme::display(m.noScanSize, FontWeight::bold), 3, Theme::accent(), 10);

    m_nameFont = Theme::mono(m.nameSize, FontWeight::medium);
    const qreal room = std::max<qreal>(1, width - 2 * m.outer - 2 * m.padX);
    const QFontMetricsF nameMetrics(m_nameFont);
    m_nameLineHeight = nameMetrics.height();
    QTextLayout layout(name, m_nameFont);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    constexpr size_t maxLines = 3;
    for (size_t i = 0; i < std::min(spans.size(), maxLines); ++i) {
        QString text = name.mid(spans[i].first, spans[i].second).trimmed();
        if (i + 1 == maxLines && spans.size() > maxLines) {
            text =
                nameMetrics.elidedText(name.mid(spans[i].first).simplified(), Qt::ElideRight, room);
        }
        QStaticText staticText(text);
        staticText.setTextFormat(Qt::PlainText);
        staticText.prepare(QTransform(), m_nameFont);
        m_nameLines.push_back({staticText, nameMetrics.horizontalAdvance(text)});
    }
    if (m_nameLines.empty()) m_nameLines.push_back({QStaticText(), 0});

    qreal blockWidth = 0;
    qreal blockHeight = 0;
    for (const NeonText& s : m_signs) {
        blockWidth = std::max(blockWidth, s.size().width());
        blockHeight += s.size().height();
    }
    for (const Line& l : m_nameLines) blockWidth = std::max(blockWidth, l.width);
    blockHeight += m_nameLineHeight * static_cast<qreal>(m_nameLines.size());
    int rowCount = 4;
    if (code) {
        m_codeFont = Theme::mono(12, FontWeight::regular);
        const QFontMetricsF codeMetrics(m_codeFont);
        QStaticText staticText(*code);
        staticText.setTextFormat(Qt::PlainText);
        staticText.prepare(QTransform(), m_codeFont);
        m_code = Line{staticText, codeMetrics.horizontalAdvance(*code)};
        m_codeHeight = codeMetrics.height();
        blockWidth = std::max(blockWidth, m_code->width);
        blockHeight += m_codeHeight;
        ++rowCount;
    }
    blockHeight += m.spacing * (rowCount - 1);
    m_block = QSizeF(blockWidth, blockHeight);
}

QSizeF NoScanCard::Caption::plate() const {
    const Metrics& m = metrics(m_large);
    return QSizeF(m_block.width() + 2 * m.padX, m_block.height() + 2 * m.padY);
}

bool NoScanCard::Caption::fits(const QSizeF& card) const {
    const qreal inset = metrics(m_large).frameInset;
    const QSizeF room(card.width() - 2 * inset, card.height() - 2 * inset);
    const QSizeF needed = plate();
    return needed.width() <= room.width() && needed.height() <= room.height();
}

namespace {

QRectF plateRect(const QRectF& card, const QSizeF& plate) {
    return QRectF(card.center().x() - plate.width() / 2, card.center().y() - plate.height() / 2,
                  plate.width(), plate.height());
}

}  // namespace

void NoScanCard::Caption::paint(QPainter& painter, const QRectF& card) const {
    paintPlate(painter, card);
    paintText(painter, card);
}

void NoScanCard::Caption::paintPlate(QPainter& painter, const QRectF& card) const {
    const Metrics& m = metrics(m_large);
    const QRectF block = plateRect(card, plate());
    QColor shade = Theme::canvas();
    shade.setAlphaF(0.86f);
    painter.fillRect(block, shade);

    const qreal midX = block.center().x();
    qreal y = block.top() + m.padY;
    for (const NeonText& s : m_signs) {
        s.paint(painter, QPointF(midX - s.size().width() / 2, y));
        y += s.size().height() + m.spacing;
    }
}

void NoScanCard::Caption::paintText(QPainter& painter, const QRectF& card) const {
    const Metrics& m = metrics(m_large);
    const QRectF block = plateRect(card, plate());
    const qreal midX = block.center().x();
    qreal y = block.top() + m.padY;
    for (const NeonText& s : m_signs) y += s.size().height() + m.spacing;
    painter.setFont(m_nameFont);
    painter.setPen(Theme::text());
    for (const Line& line : m_nameLines) {
        painter.drawStaticText(QPointF(midX - line.width / 2, y), line.text);
        y += m_nameLineHeight;
    }
    if (m_code) {
        y += m.spacing;
        painter.setFont(m_codeFont);
        painter.setPen(Theme::secondary());
        painter.drawStaticText(QPointF(midX - m_code->width / 2, y), m_code->text);
    }
}

QRectF NoScanCard::Caption::textBounds(const QRectF& card) const {
    const Metrics& m = metrics(m_large);
    const QRectF block = plateRect(card, plate());
    qreal top = block.top() + m.padY;
    for (const NeonText& s : m_signs) top += s.size().height() + m.spacing;
    qreal width = 0;
    for (const Line& line : m_nameLines) width = std::max(width, line.width);
    qreal bottom = top + m_nameLineHeight * static_cast<qreal>(m_nameLines.size());
    if (m_code) {
        width = std::max(width, m_code->width);
        bottom += m.spacing + m_codeHeight;
    }
    // Glyphs may reach a little past their advance and line box.
    const qreal slack = std::max(m_nameFont.pointSizeF(), m_codeFont.pointSizeF()) / 2;
    return QRectF(block.center().x() - width / 2, top, width, bottom - top)
        .adjusted(-slack, -slack, slack, slack);
}

namespace {

void paintBackground(QPainter& painter, const QRectF& rect, bool large, bool reduceTransparency) {
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize size(static_cast<int>(std::ceil(rect.width())),
                     static_cast<int>(std::ceil(rect.height())));
    painter.drawImage(QPointF(std::round(rect.left()), std::round(rect.top())),
                      NoScanCard::background(size, dpr, large, reduceTransparency));
}

QRectF frameRect(const QRectF& rect, bool large) {
    const qreal inset = metrics(large).frameInset;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void paintFrame(QPainter& painter, const QRectF& rect, bool large) {
    QColor frame = Theme::violet();
    frame.setAlphaF(0.55f);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frameRect(rect, large));
}

}  // namespace

void NoScanCard::paint(QPainter& painter, const QRectF& rect, const Caption& caption, bool large,
                       bool reduceTransparency) {
    if (rect.isEmpty()) return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    paintBackground(painter, rect, large, reduceTransparency);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (caption.fits(rect.size())) caption.paint(painter, rect);
    paintFrame(painter, rect, large);
    painter.restore();
}

void NoScanCard::paintShared(QPainter& painter, const QRectF& rect, const Caption& caption,
                             bool large, bool reduceTransparency) {
    if (rect.isEmpty()) return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    paintBackground(painter, rect, large, reduceTransparency);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (caption.fits(rect.size())) caption.paintPlate(painter, rect);
    paintFrame(painter, rect, large);
    painter.restore();
}

void NoScanCard::paintText(QPainter& painter, const QRectF& rect, const Caption& caption) {
    if (rect.isEmpty() || !caption.fits(rect.size())) return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    caption.paintText(painter, rect);
    painter.restore();
}

bool NoScanCard::textClearOfFrame(const QRectF& rect, const Caption& caption, bool large) {
    // A caption too big for the card is not drawn: nothing can touch the frame.
    if (!caption.fits(rect.size())) return true;
    // Inside the frame's line by more than its antialiased reach.
    const QRectF inside = frameRect(rect, large).adjusted(1.5, 1.5, -1.5, -1.5);
    return inside.contains(caption.textBounds(rect));
}

void NoScanCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_caption.reset();
}

void NoScanCard::paintEvent(QPaintEvent*) {
    if (!m_caption) m_caption.emplace(m_name, m_code, m_large, width());
    QPainter painter(this);
    paint(painter, QRectF(rect()), *m_caption, m_large, Appearance::shared().reduceTransparency());
}

}  // namespace marrowby
