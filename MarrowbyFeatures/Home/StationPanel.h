// The chosen station's set: its name and link, what the list means, and its most valuable (or
// newest) cards, the first one large.
#pragma once

#include "MarrowbyFeatures/Home/Home.h"
#include "MarrowbyFeatures/Home/HomeLoaders.h"

#include <QWidget>

#include <optional>
#include <stop_token>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class HomeCache;
class HUDPanel;
class ImageLoader;
class SignHeader;

class StationPanel final : public QWidget {
    Q_OBJECT
public:
    StationPanel(AppModel* model, ImageLoader* images, HomeCache* cache, QWidget* parent = nullptr);
    ~StationPanel() override;

    // Loads the station's cards unless it is a shelf station or its key did not change.
    void setStation(Home::Station station, std::optional<CardSet> set,
                    std::optional<Home::Shelf> shelf);

    enum class Content { waiting, cards, problem };
    [[nodiscard]] Content content() const;
    [[nodiscard]] std::string stationKey() const;
    [[nodiscard]] std::vector<CardSummary> shownCards() const;
    [[nodiscard]] bool isPriced() const;
    [[nodiscard]] const std::optional<std::string>& problem() const { return m_problem; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString kanaText() const;
    [[nodiscard]] QString subtitleText() const;
    // The hero's price label, and a ranked row's, for a card in the current market.
    [[nodiscard]] QString heroLabel(const CardSummary& card) const;
    [[nodiscard]] std::optional<QString> rowLabel(const CardSummary& card) const;
    // True while the hero and the ranked list stand side by side.
    [[nodiscard]] bool isWide() const;
    [[nodiscard]] QWidget* cardBlock() const { return m_block; }

    static constexpr std::size_t maxCards = 8;

signals:
    // The shown content changed (for tests and the page's relayout).
    void contentChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void refresh();
    void arrange();
    void openSet();
    void openCard(std::int64_t id);
    [[nodiscard]] QWidget* buildBlock(const std::vector<CardSummary>& cards);

    AppModel* m_model;
    ImageLoader* m_images;
    HomeCache* m_cache;
    Home::Station m_station;
    std::optional<CardSet> m_set;
    std::optional<Home::Shelf> m_shelf;
    struct Fetched {
        std::string key;
        Home::StationCards cards;
    };
    std::optional<Fetched> m_fetched;
    std::optional<std::string> m_problem;
    std::optional<std::string> m_loadKey;
    bool m_loadStarted = false;  // a card load ran (or runs) for m_loadKey
    std::uint64_t m_generation = 0;
    std::stop_source m_stop;

    HUDPanel* m_panel;
    QVBoxLayout* m_column;
    SignHeader* m_header = nullptr;
    QWidget* m_subtitle = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_block = nullptr;
    QBoxLayout* m_blockLayout = nullptr;
    QWidget* m_hero = nullptr;
    QWidget* m_ranked = nullptr;
    std::optional<std::vector<CardSummary>> m_shownFor;
};

}  // namespace marrowby
