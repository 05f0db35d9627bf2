// The compact set page: the set's header and counts, rarity chips, a sort and filter menu, and
// the first page of its cards in the card grid.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace marrowby {

class CardGridView;

// The cards are keyed by sort, rarities and market: an answer applies only while the key it was
// asked with is still the page's, so a slow answer for an old choice never overwrites the grid.
// The detail loads once per page state; a failed one is tried again on the next appearance.
class SetDetailView final : public NavPage {
    Q_OBJECT
public:
    SetDetailView(const PageEnv& env, std::int64_t setId, QString title, QWidget* parent = nullptr);
    ~SetDetailView() override;

    [[nodiscard]] QList<QWidget*> toolbarItems() const override;

    // "number|common,rare|US": the sort, the rarity codes in ascending order, the market.
    [[nodiscard]] static std::string cardsKey(const std::string& sort,
                                              const std::set<std::string>& rarities, Market market);
    // The cards past the printed total (never below 0); none without a printed total.
    [[nodiscard]] static std::optional<std::int64_t> secretCount(const SetDetail& detail);

    [[nodiscard]] std::string cardsKey() const;
    [[nodiscard]] const std::optional<SetDetail>& detail() const { return m_detail; }
    [[nodiscard]] const std::vector<CardSummary>& cards() const { return m_cards; }
    [[nodiscard]] std::vector<CardSummary> visibleCards() const;
    [[nodiscard]] const std::optional<LoadFailure>& failure() const { return m_failure; }
    [[nodiscard]] const std::set<std::string>& selectedRarities() const { return m_rarities; }
    [[nodiscard]] const std::string& sort() const { return m_sort; }
    [[nodiscard]] bool ownedOnly() const { return m_ownedOnly; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] int collected() const;
    [[nodiscard]] CardGridView* grid() const { return m_grid; }
    [[nodiscard]] QToolButton* menuButton() const { return m_menu; }

    void setSort(const std::string& sort);
    void toggleRarity(const std::string& code);
    void setOwnedOnly(bool on);

    void loadDetail();
    void loadCards();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void showCards();

    PageEnv m_env;
    std::int64_t m_setId;
    QString m_title;
    std::optional<SetDetail> m_detail;
    std::vector<CardSummary> m_cards;
    std::set<std::string> m_rarities;
    std::string m_sort = "number";
    bool m_ownedOnly = false;
    std::optional<LoadFailure> m_failure;
    KeyedTask<int, SetDetail> m_detailLoad;
    KeyedTask<std::string, CardList> m_cardLoad;
    QVBoxLayout* m_column;
    QWidget* m_top = nullptr;
    CardGridView* m_grid;
    QToolButton* m_menu;
};

}  // namespace marrowby
