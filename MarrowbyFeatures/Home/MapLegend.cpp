/*
 * Draws the map key as small widgets, each a ringed circle with a caption beside it. The table in
 * entries() supplies captions, colours and ring widths; the constructor makes one widget per row
 * and hands it to a flow layout, which places each as a whole. The captions, joined by commas,
 * also become the accessible name of the legend.
 */
#include "MarrowbyFeatures/Home/MapLegend.h"

#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Home/HomeAccessibility.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>

namespace marrowby {

namespace {

constexpr int kSymbol = 12;
constexpr int kSpacing = 6;

// One entry at its ideal size: it never wraps or truncates.
class LegendEntry final : public QWidget {
public:
    LegendEntry(MapLegend::Entry entry, QWidget* parent)
        : QWidget(parent), m_entry(entry), m_text(QString::fromUtf8(entry.text)) {
        m_font = Theme::mono(12, FontWeight::regular);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(m_text);
    }
    QSize sizeHint() const override {
        // Text sizes are rounded up so a fractional width is not cut off: an advance of 70.2 gives
        // 12 + 6 + 71 = 89 pixels.
        const QFontMetricsF metrics(m_font);
        return QSize(
            kSymbol + kSpacing + static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
            std::max(kSymbol, static_cast<int>(std::ceil(metrics.height()))));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, (height() - kSymbol) / 2.0, kSymbol, kSymbol);
        p.setPen(Qt::NoPen);
        p.setBrush(m_entry.fill);
        p.drawEllipse(circle);
        QPen pen(m_entry.ring, m_entry.ringWidth);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the ellipse is pulled in by half the ring width to keep the
        // outer edge on the 12-pixel circle. A ring of 4 follows a circle 8 across and covers
        // diameters 4 to 12.
        const qreal h = m_entry.ringWidth / 2;
        p.drawEllipse(circle.adjusted(h, h, -h, -h));
        p.setFont(m_font);
        p.setPen(Theme::secondary());
        p.drawText(QRectF(kSymbol + kSpacing, 0, width() - kSymbol - kSpacing, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    MapLegend::Entry m_entry;
    QString m_text;
    QFont m_font;
};

}  // namespace

QList<MapLegend::Entry> MapLegend::entries() {
    return {
        {"Set", Theme::text(), Theme::violet(), 3},
        {"Selected", Theme::text(), Theme::accent(), 4},
        {"Prices arriving", Theme::canvas(), Theme::violet(), 3},
        {"Interchange: one release in two languages", QColor(Qt::white), Theme::text(), 3},
    };
}

MapLegend::MapLegend(QWidget* parent) : QWidget(parent) {
    installHomeAccessibleFactory();
    auto* flow = new FlowLayout(this, 18, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QStringList names;
    for (const Entry& entry : entries()) {
        // The legend is the parent and so owns the entry; m_entries only keeps pointers.
        auto* widget = new LegendEntry(entry, this);
        flow->addWidget(widget);
        m_entries.append(widget);
        names.append(QString::fromUtf8(entry.text));
    }
    setAccessibleName(names.join(QStringLiteral(", ")));
}

}  // namespace marrowby
