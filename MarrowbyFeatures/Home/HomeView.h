// The Explore page's home screen: the hero, the claims, the transit map of every game's newest
// sets and the chosen station's cards.
#pragma once

#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/Home/Home.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <stop_token>

class QBoxLayout;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class GameChip;
class HomeCache;
class HomeQuestion;
class HUDPanel;
class ImageLoader;
class MapLegend;
class ProofPanel;
class RouteMap;
class SignHeader;
class StationPanel;
class StripMap;

// Created by Explore each time its trimmed text becomes empty, destroyed when it becomes
// non-empty: every state starts afresh. The example chips write Explore's text through
// `setQuery`, which destroys this page, so Explore must delete it later, not at once.
class HomeView final : public QWidget {
    Q_OBJECT
public:
    using SetQuery = std::function<void(const QString&)>;

    struct Parts {
        AppModel* model = nullptr;
        ImageLoader* images = nullptr;
        HomeCache* cache = nullptr;  // the shared cache when null
        SetQuery setQuery;
    };

    explicit HomeView(Parts parts, QWidget* parent = nullptr);
    ~HomeView() override;

    static constexpr qreal initialWidth = 1000;
    static constexpr qreal wideHeaderWidth = 1100;
    static constexpr qreal routeMapWidth = 760;
    [[nodiscard]] static QStringList examples();

    [[nodiscard]] const std::vector<Home::Floor>& floors() const { return m_floors; }
    [[nodiscard]] const std::vector<Home::Shelf>& shelves() const { return m_shelves; }
    [[nodiscard]] const std::optional<Home::Station>& selected() const { return m_selected; }
    [[nodiscard]] const std::optional<std::string>& focusLine() const { return m_focus; }
    [[nodiscard]] const std::optional<LoadFailure>& failure() const { return m_failure; }
    [[nodiscard]] qreal pageWidth() const { return m_width; }
    [[nodiscard]] const std::vector<Home::Line>& lines() const { return m_lines; }
    [[nodiscard]] const std::optional<Home::Station>& defaultStation() const { return m_default; }
    // The selected station, else the default one.
    [[nodiscard]] std::optional<Home::Station> station() const;
    [[nodiscard]] std::optional<CardSet> setFor(const Home::Station& station) const;

    enum class Shown { loading, map, cooldown, failed };
    [[nodiscard]] Shown shown() const;
    [[nodiscard]] bool isWideHeader() const { return m_width >= wideHeaderWidth; }
    [[nodiscard]] bool showsStripMap() const { return m_width < routeMapWidth; }

    // The user's picks.
    void select(const Home::Station& station);
    void switchLine(const std::string& slug);
    void chooseLine(const Home::Line& line);
    void chooseAllGames();
    void retry();

    [[nodiscard]] HomeQuestion* question() const { return m_question; }
    [[nodiscard]] ProofPanel* proofPanel() const { return m_proof; }
    [[nodiscard]] RouteMap* routeMap() const { return m_route; }
    [[nodiscard]] StripMap* stripMap() const { return m_strip; }
    [[nodiscard]] MapLegend* legend() const { return m_legend; }
    [[nodiscard]] StationPanel* stationPanel() const { return m_panel; }
    [[nodiscard]] QList<GameChip*> lineChips() const { return m_chips; }
    [[nodiscard]] QWidget* loadingBlock() const { return m_loading; }
    [[nodiscard]] QWidget* failureMessage() const { return m_message; }
    [[nodiscard]] QWidget* cooldownView() const { return m_cooldown; }

signals:
    // Data, selection, focus or failure changed.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startLoad(bool retrying);
    void fail(const std::exception_ptr& error, std::uint64_t generation);
    void recompute();
    void arrange();
    void refreshMap();
    void rebuildChips();
    [[nodiscard]] bool isCurrent(std::uint64_t generation) const;

    AppModel* m_model;
    ImageLoader* m_images;
    HomeCache* m_cache;
    SetQuery m_setQuery;

    std::vector<Home::Floor> m_floors;
    std::vector<Home::Shelf> m_shelves;
    std::optional<Home::Station> m_selected;
    std::optional<std::string> m_focus;
    std::optional<LoadFailure> m_failure;
    qreal m_width = initialWidth;
    // Derived once per change of floors, shelves, selection or focus.
    std::vector<Home::Line> m_lines;
    std::optional<Home::Station> m_default;

    // A market change starts a new generation; answers of older ones are dropped.
    std::uint64_t m_generation = 0;
    std::stop_source m_stop;

    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_header;
    QWidget* m_leftColumn;
    QWidget* m_mapSection;
    HomeQuestion* m_question;
    ProofPanel* m_proof;
    SignHeader* m_mapTitle;
    QWidget* m_loading;
    QWidget* m_chipRow;
    QList<GameChip*> m_chips;
    std::vector<std::string> m_chipSlugs;
    HUDPanel* m_routePanel;
    RouteMap* m_route;
    HUDPanel* m_stripPanel;
    StripMap* m_strip;
    MapLegend* m_legend;
    QWidget* m_panelWrap;
    StationPanel* m_panel;
    QWidget* m_proofWrap;
    QWidget* m_message = nullptr;
    QWidget* m_cooldown = nullptr;
    int m_arrangedRegime = -1;
};

}  // namespace marrowby
