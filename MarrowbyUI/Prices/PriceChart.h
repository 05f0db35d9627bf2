// A series of amounts over days: a line over a faint area in the trend's colour, an optional
// dashed cost line, money marks on the right, month-and-day marks below, and a selection marker.
#pragma once

#include "MarrowbyUI/Prices/ChartPoint.h"
#include "MarrowbyUI/Prices/PriceChartDescriptor.h"

#include <QColor>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marrowby {

// The host owns the selection: the chart shows setSelection()'s date (the marker snapped to the
// nearest point) and reports the date under the pointer, none when the pointer leaves, and the
// Left and Right keys' steps through selectionChanged(). The points are drawn in the given order.
// Curve, area, glow and axes are drawn once per data and size; moving the selection only draws
// the marker over them. Assistive technology sees a chart named "Price history" with a
// description of its axes and series.
class PriceChart final : public QWidget {
    Q_OBJECT

public:
    explicit PriceChart(QWidget* parent = nullptr);
    PriceChart(std::vector<ChartPoint> points, QString currency, bool showCost,
               QWidget* parent = nullptr);

    void setPoints(std::vector<ChartPoint> points, QString currency);
    void setShowCost(bool showCost);
    // Emits selectionChanged() when the date differs.
    void setSelection(std::optional<Date> selection);

    [[nodiscard]] const std::vector<ChartPoint>& points() const { return m_points; }
    [[nodiscard]] const QString& currency() const { return m_currency; }
    [[nodiscard]] bool showCost() const { return m_showCost; }
    [[nodiscard]] std::optional<Date> selection() const { return m_selection; }

    // ---- The chart's rules, as pure functions ----

    // The vertical range: values (and costs with showCost) padded by the larger of 12 % of the
    // span and 2 % of the top, at least 1, never below 0; 0 … 1 without points. A range that
    // comes out empty or inverted (negative values) becomes lower … lower + 1.
    [[nodiscard]] static std::pair<double, double> yDomain(const std::vector<ChartPoint>& points,
                                                           bool showCost);
    // Up when the last value is at least the first, down when lower; accent without points.
    [[nodiscard]] static QColor trendColor(const std::vector<ChartPoint>& points);
    // The point nearest to the selection in time; the earlier one on a tie.
    [[nodiscard]] static std::optional<size_t> selectedIndex(const std::vector<ChartPoint>& points,
                                                             std::optional<Date> selection);
    enum class Move { left, right, up, down };
    // The Left and Right keys: a step from the selected point (from the last one when nothing is
    // selected), kept within the list; none when nothing changes.
    [[nodiscard]] static std::optional<Date> moveSelection(const std::vector<ChartPoint>& points,
                                                           std::optional<Date> selection,
                                                           Move move);
    // About `desired` round marks in lower … upper (1, 2 or 5 times a power of ten apart).
    [[nodiscard]] static std::vector<double> valueMarks(double lower, double upper, int desired);
    // About `desired` marks on whole UTC days: days, weeks, months or years apart.
    [[nodiscard]] static std::vector<Date> dayMarks(Date first, Date last, int desired);
    // The money text of a mark: its whole minor units in the compact form.
    [[nodiscard]] static QString valueLabel(double mark, const std::string& currency,
                                            std::string_view locale);
    // Fritsch–Carlson tangents of a monotone cubic through the points (x increasing): the curve
    // never overshoots between neighbours.
    [[nodiscard]] static std::vector<double> monotoneTangents(const std::vector<double>& xs,
                                                              const std::vector<double>& ys);
    // The curve as a polyline through every point: each segment sampled about every two device
    // pixels, or, where points crowd closer than a pixel, each pixel column's lowest and highest.
    [[nodiscard]] static QPolygonF curve(const std::vector<QPointF>& points, qreal dpr);

    static constexpr int desiredValueMarks = 3;
    static constexpr int desiredDayMarks = 4;
    static constexpr qreal glowRadius = 8;

    // Where the plot lies, and where a point or a date falls on it.
    [[nodiscard]] QRectF plotRect() const;
    [[nodiscard]] QPointF position(Date date, double value) const;
    [[nodiscard]] Date dateAt(qreal x) const;
    [[nodiscard]] std::pair<double, double> domain() const { return m_yDomain; }
    [[nodiscard]] QColor trend() const { return m_trend; }
    [[nodiscard]] std::optional<size_t> selectedIndex() const;
    // The texts of the axes as drawn.
    [[nodiscard]] QStringList valueLabels() const;
    [[nodiscard]] QStringList dayLabels() const;
    [[nodiscard]] PriceChartDescriptor descriptor() const;
    // Times the cached layers were drawn; a selection change adds none.
    [[nodiscard]] quint64 layerBuilds() const { return m_builds; }

    [[nodiscard]] QSize sizeHint() const override { return QSize(600, 240); }
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(160, 100); }

signals:
    void selectionChanged(std::optional<marrowby::Date> selection);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void recompute();
    void invalidate();
    void buildLayers();
    // Area, line and cost line in plot coordinates, with the glow's padding around them.
    [[nodiscard]] QImage plotLayer(const std::vector<QPointF>& values,
                                   const std::vector<QPointF>& costs, QSizeF plot, qreal dpr) const;
    // The neon glow of that layer, at half its resolution.
    [[nodiscard]] static QImage glowOf(const QImage& plotted, const QColor& colour, qreal dpr);

    std::vector<ChartPoint> m_points;
    QString m_currency;
    std::string m_code;
    bool m_showCost = false;
    std::optional<Date> m_selection;

    std::pair<double, double> m_yDomain{0, 1};
    std::pair<qint64, qint64> m_xDomain{0, 1};  // ms since 1970
    QColor m_trend;
    std::vector<double> m_valueMarks;
    std::vector<Date> m_dayMarks;
    QStringList m_valueLabels;
    QStringList m_dayLabels;
    QFont m_font;
    qreal m_labelWidth = 0;

    QPixmap m_layers;
    bool m_layersValid = false;
    bool m_layersContrast = false;
    quint64 m_builds = 0;
    quint64 m_revision = 0;
};

}  // namespace marrowby
