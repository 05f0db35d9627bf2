// The narrow transit map: one line at a time, newest station first, with a button that changes
// to the line it meets at an interchange.
#pragma once

#include "MarrowbyFeatures/Home/Home.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace marrowby {

class GlassButtonStyle;
class HUDPanel;
class StationButton;

class StripMap final : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const Home::Station&)>;
    using SwitchLine = std::function<void(const std::string&)>;

    StripMap(Select select, SwitchLine switchLine, QWidget* parent = nullptr);

    void setState(std::vector<Home::Line> lines, std::optional<Home::Station> selected,
                  std::optional<std::string> focus);

    // The index of the line shown for `focus`: its line, else the first.
    [[nodiscard]] static std::size_t shownIndex(const std::vector<Home::Line>& lines,
                                                const std::optional<std::string>& focus);
    // The line met at an interchange: the one below wins over the one above.
    [[nodiscard]] static std::optional<std::size_t> partner(const std::vector<Home::Line>& lines,
                                                            std::size_t shown);

    [[nodiscard]] const Home::Line* shownLine() const;
    [[nodiscard]] QList<StationButton*> stations() const;  // newest first
    [[nodiscard]] GlassButtonStyle* changeButton() const { return m_change; }

    static constexpr qreal captionWidth = 360;
    static constexpr qreal segmentHeight = 34;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    Select m_select;
    SwitchLine m_switchLine;
    std::vector<Home::Line> m_lines;
    std::optional<Home::Station> m_selected;
    std::optional<std::string> m_focus;
    std::size_t m_shown = 0;
    std::optional<std::size_t> m_partner;
    std::map<std::int64_t, StationButton*> m_stations;
    std::vector<StationButton*> m_order;  // newest first
    GlassButtonStyle* m_change;
    QSize m_content;
};

}  // namespace marrowby
