// The wide transit map: one row per game line, stations in columns that end together on the
// right, interchange links between neighbouring termini.
#pragma once

#include "MarrowbyFeatures/Home/Home.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace marrowby {

class StationButton;

// Where everything of the map stands for a drawing width W (the map's width, its padding
// already taken off).
struct RouteGeometry {
    int columns = 2;
    qreal width = 0;
    qreal step = 0;

    static constexpr qreal rowHeight = 100;
    static constexpr qreal trackY = 24;
    static constexpr qreal labelWidth = 130;
    static constexpr qreal terminusLabelWidth = 166;

    [[nodiscard]] static RouteGeometry of(const std::vector<Home::Line>& lines, qreal width);
    [[nodiscard]] qreal x(int column) const { return 150 + column * step; }
    [[nodiscard]] int offset(const Home::Line& line) const {
        return columns - static_cast<int>(line.stops.size());
    }
    [[nodiscard]] qreal captionWidth() const { return std::max(step - 14, qreal{80}); }
    [[nodiscard]] static qreal height(std::size_t lines) {
        return rowHeight * static_cast<qreal>(lines) + 16;
    }
};

class RouteMap final : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const Home::Station&)>;

    explicit RouteMap(Select select, QWidget* parent = nullptr);

    void setLines(std::vector<Home::Line> lines);
    void setSelected(std::optional<Home::Station> selected);
    void setFocusLine(std::optional<std::string> focus);

    [[nodiscard]] const std::vector<Home::Line>& lines() const { return m_lines; }
    [[nodiscard]] RouteGeometry geometryFor(qreal width) const {
        return RouteGeometry::of(m_lines, width);
    }
    // The station of (line slug, set id), when shown.
    [[nodiscard]] StationButton* station(const std::string& slug, std::int64_t setId) const;
    [[nodiscard]] QList<StationButton*> stations() const;

    static constexpr qreal dimmed = 0.32;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Links;
    void rebuild();
    void place();
    void paintStatic(QPainter& painter) const;
    [[nodiscard]] bool isDimmed(const Home::Line& line) const;

    Select m_select;
    std::vector<Home::Line> m_lines;
    std::vector<bool> m_interchange;  // lines i and i + 1 meet
    std::optional<Home::Station> m_selected;
    std::optional<std::string> m_focus;
    std::map<std::pair<std::string, std::int64_t>, StationButton*> m_stations;
    Links* m_links;
    QPixmap m_static;
    bool m_staticValid = false;
};

}  // namespace marrowby
