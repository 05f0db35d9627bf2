// The page of one card set: its header and completion, ownership and rarity chips, the grid of
// its cards and check-off mode, which adds a copy of a card with one click.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Completion.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <QPointer>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class QActionGroup;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class CheckOffBar;
class Chip;
class NeonLabel;
class ProgressMeter;
class SetCardGrid;

// The cards load keyed by the card key (sort, rarities, market) and the completion by the
// progress key (number of holdings, market): a new key stops the running load and drops its
// answer, so a slow answer for an old key never reaches the page. Both run again on every
// appearance; the set's details load once. The page sorts nothing: the service's order stays.
class DesktopSetDetailView final : public NavPage {
    Q_OBJECT

public:
    DesktopSetDetailView(const PageEnv& env, std::int64_t setId, const QString& title,
                         QWidget* parent = nullptr);
    ~DesktopSetDetailView() override;

    // State.
    [[nodiscard]] std::int64_t setId() const { return m_setId; }
    [[nodiscard]] const std::optional<SetDetail>& detail() const { return m_detail; }
    [[nodiscard]] const std::vector<CardSummary>& cards() const { return m_cards; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::set<std::string>& rarities() const { return m_rarities; }
    [[nodiscard]] const std::string& sort() const { return m_sort; }
    [[nodiscard]] int filter() const { return m_filter; }
    [[nodiscard]] bool checkOff() const { return m_checkOff; }
    [[nodiscard]] const std::optional<std::vector<std::int64_t>>& frozen() const {
        return m_frozen;
    }
    [[nodiscard]] const std::optional<Completion::SetProgress>& progress() const {
        return m_progress;
    }
    [[nodiscard]] const std::optional<LoadFailure>& failure() const { return m_failure; }

    // Operations.
    void setCheckOff(bool on);
    void setFilter(int filter);
    void toggleRarity(const std::string& code);
    void setSort(const std::string& sort);

    // Derived values, recomputed once per change of the cards, holdings, filter or frozen ids.
    [[nodiscard]] std::vector<CardSummary> visibleCards() const;
    [[nodiscard]] const std::vector<int>& visibleRows() const { return m_visible; }
    struct Counts {
        int all = 0;
        int owned = 0;
        int missing = 0;
        bool operator==(const Counts&) const = default;
    };
    [[nodiscard]] const Counts& counts() const { return m_counts; }
    [[nodiscard]] int localCollected() const { return m_localCollected; }
    [[nodiscard]] std::string cardKey() const;
    [[nodiscard]] std::string progressKey() const;

    // The rows of `cards` a grid shows: the frozen ids in their order (first card of each id,
    // missing ids skipped, no ownership filter), else the ownership filter over `cards`.
    [[nodiscard]] static std::vector<int> visible(
        const std::vector<CardSummary>& cards,
        const std::optional<std::vector<std::int64_t>>& frozen, int filter,
        const std::unordered_set<std::int64_t>& owned);
    // sort|rarities sorted and joined with ","|market.
    [[nodiscard]] static std::string cardKeyOf(const std::string& sort,
                                               const std::set<std::string>& rarities,
                                               std::string_view market);
    // "+" and the cards past the printed total, never below 0; none without a printed total.
    [[nodiscard]] static std::optional<QString> secretText(const CardSetFields& set);

    // The sort keys with their labels, in menu order.
    static const std::array<std::pair<const char*, const char*>, 4>& sortKeys();

    // Parts, for tests and screenshots.
    [[nodiscard]] SetCardGrid* grid() const { return m_grid; }
    [[nodiscard]] CheckOffBar* bar() const { return m_bar; }
    [[nodiscard]] ProgressMeter* meter() const { return m_meter; }
    [[nodiscard]] QWidget* header() const { return m_header; }
    [[nodiscard]] QWidget* failureView() const { return m_failureView; }
    [[nodiscard]] QWidget* loadingIndicator() const { return m_loadingView; }
    [[nodiscard]] QWidget* hint() const { return m_hint; }
    [[nodiscard]] QWidget* ownershipChips() const { return m_ownership; }
    [[nodiscard]] QWidget* rarityChips() const { return m_rarityRow; }
    [[nodiscard]] QToolButton* checkOffToggle() const { return m_toggle; }
    [[nodiscard]] QToolButton* sortMenu() const { return m_sortButton; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    // The texts of the header's count tiles: label → value.
    [[nodiscard]] std::vector<std::pair<QString, QString>> countTiles() const;

    [[nodiscard]] QList<QWidget*> toolbarItems() const override;

    static constexpr int maxPages = 15;
    static constexpr int meterWidth = 520;

signals:
    // Something the page shows changed.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class SetDetailBenchPeer;

    void appear();
    void loadDetail();
    void startCards();
    void startProgress();
    void applyCards(Result<CardList> result);
    void recompute();
    void renderHeader();
    void renderOwnershipChips();
    void renderRarityChips();
    void renderStatus();
    void refreshTitle();
    void replace(QWidget*& slot, QWidget* next, int index);

    PageEnv m_env;
    AppModel* m_model;
    std::int64_t m_setId;
    QString m_title;
    std::optional<SetDetail> m_detail;
    std::vector<CardSummary> m_cards;
    bool m_loading = true;
    std::set<std::string> m_rarities;
    std::string m_sort = "number";
    int m_filter = 0;
    bool m_checkOff = false;
    std::optional<std::vector<std::int64_t>> m_frozen;
    std::optional<Completion::SetProgress> m_progress;
    std::optional<LoadFailure> m_failure;

    std::vector<int> m_visible;
    Counts m_counts;
    int m_localCollected = 0;
    bool m_detailRunning = false;
    KeyedTask<std::string, CardList> m_cardTask;
    KeyedTask<std::string, Completion> m_progressTask;

    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_header = nullptr;
    QWidget* m_ownership = nullptr;
    std::array<Chip*, 3> m_chips{};
    QWidget* m_rarityRow = nullptr;
    QWidget* m_hint = nullptr;
    QWidget* m_failureView = nullptr;
    QWidget* m_loadingView = nullptr;
    ProgressMeter* m_meter = nullptr;
    std::vector<std::pair<QString, NeonLabel*>> m_tiles;
    CheckOffBar* m_bar;
    SetCardGrid* m_grid;
    QToolButton* m_toggle;
    QToolButton* m_sortButton;
    QActionGroup* m_sortGroup;
};

}  // namespace marrowby
