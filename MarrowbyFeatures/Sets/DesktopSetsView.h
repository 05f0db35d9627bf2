// The Sets tab's root page: the games the service knows with their latest sets, or every set
// of one game under its shelf headings.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Sets/SetShelfList.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace marrowby {

class AppModel;

// Each appearance loads the games when the model has none, then the set list of every game
// with cards that is not cached yet, all at once. The cache only grows. The first failure
// stops the other requests of its load and drops their answers; the lists stored stay. A page
// that leaves stops its loads.
class DesktopSetsView final : public NavPage {
    Q_OBJECT

public:
    explicit DesktopSetsView(const PageEnv& env, QWidget* parent = nullptr);
    ~DesktopSetsView() override;

    [[nodiscard]] const std::optional<std::string>& game() const { return m_game; }
    // Changes only the selection: no request starts.
    void setGame(std::optional<std::string> game);
    [[nodiscard]] const std::unordered_map<std::string, std::vector<CardSet>>& sets() const {
        return m_sets;
    }
    [[nodiscard]] const std::optional<LoadFailure>& failure() const { return m_failure; }

    // Fetches the set lists of the games with cards that are not cached yet.
    void load();

    // The games with cards, those of the shared line order first and in its order, the others
    // after them in the service's order.
    [[nodiscard]] static std::vector<Game> shownGames(const std::vector<Game>& games);
    // The sets with at least 20 cards released by `today` ("yyyy-MM-dd", compared as text; no
    // date counts as released), in shelf order.
    [[nodiscard]] static std::vector<CardSet> releasedSets(const std::vector<CardSet>& sets,
                                                           const std::string& game,
                                                           const std::string& today);
    // Every set of the game in shelf order, grouped by shelf label in order of first appearance.
    [[nodiscard]] static std::vector<SetShelfList::Shelf> shelves(const std::vector<CardSet>& sets,
                                                                  const std::string& game);
    // "12 sets · 1,234 cards", the card count grouped for the locale.
    [[nodiscard]] static QString countLine(const Game& game, const std::string& locale);

    // The UTC day of the model's clock.
    [[nodiscard]] std::string today() const;

    // What the content shows now, for tests and screenshots.
    enum class Content { failure, list, overview };
    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] QWidget* contentWidget() const { return m_contentWidget; }
    [[nodiscard]] SetShelfList* shelfList() const { return m_list; }
    [[nodiscard]] QWidget* chipRow() const { return m_chips; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }

    static constexpr int releasedMinimum = 20;
    static constexpr int overviewTiles = 4;

signals:
    // The content was built again.
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Batch;

    void appear();
    void stopLoads();
    void landed(const std::shared_ptr<Batch>& batch, const std::string& slug,
                Result<std::vector<CardSet>> result);
    // What stands where a game's sets are not in yet.
    [[nodiscard]] QString waitText() const;
    void renderChips();
    void render();
    void refreshCollected();
    void open(const SetRoute& route);
    [[nodiscard]] QWidget* failureView(const LoadFailure& failure);
    [[nodiscard]] QWidget* overview();
    [[nodiscard]] QWidget* gamePanel(const Game& game);
    [[nodiscard]] QWidget* singleGameList(const std::string& slug);

    PageEnv m_env;
    AppModel* m_model;
    std::optional<std::string> m_game;
    std::unordered_map<std::string, std::vector<CardSet>> m_sets;
    std::optional<LoadFailure> m_failure;
    std::vector<std::shared_ptr<Batch>> m_batches;
    std::shared_ptr<int> m_appearance = std::make_shared<int>(0);
    std::unordered_map<std::int64_t, int> m_collected;

    Content m_content = Content::overview;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_chips = nullptr;
    QWidget* m_contentWidget = nullptr;
    SetShelfList* m_list = nullptr;
};

}  // namespace marrowby
