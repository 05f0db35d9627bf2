// The completion of the sets the user has started: one panel per set, drawn at once from the
// cached cards, then improved by the sets' details and the service's completion.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/Completion.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class ProgressMeter;
struct CardSummary;
struct CollectionItem;

struct StartedSet {
    std::int64_t setId = 0;
    int owned = 0;  // distinct card ids
    bool operator==(const StartedSet&) const = default;
};

class CollectionSetsProgress final : public QWidget {
    Q_OBJECT

public:
    explicit CollectionSetsProgress(AppModel* model, QWidget* parent = nullptr);
    ~CollectionSetsProgress() override;

    // Sets holding at least one cached card, by owned / max(1, cards) with the size known only
    // once the set's detail is loaded; ties keep the order of the sets' ids.
    [[nodiscard]] static std::vector<StartedSet> startedSets(
        const std::vector<CollectionItem>& items,
        const std::unordered_map<std::int64_t, CardSummary>& cards,
        const std::map<std::int64_t, SetDetail>& sets);
    // Of the model's holdings; the counts are made once per change of the holdings or cards.
    [[nodiscard]] std::vector<StartedSet> startedSets() const;

    [[nodiscard]] const std::map<std::int64_t, SetDetail>& sets() const { return m_sets; }
    [[nodiscard]] const std::optional<Completion>& completion() const { return m_completion; }
    // "<holdings>|<market>": a change starts a new load.
    [[nodiscard]] QString loadKey() const;
    [[nodiscard]] bool isLoading() const {
        return m_detailTask.isRunning() || m_completionTask.isRunning();
    }

    // The panels in display order, for tests and screenshots.
    struct Panel {
        std::int64_t setId = 0;
        QWidget* frame = nullptr;
        QWidget* title = nullptr;
        QWidget* tag = nullptr;
        ProgressMeter* meter = nullptr;
        QWidget* rarities = nullptr;
        // What `rarities` shows, each with its code and completeness; none without it.
        QStringList rarityTexts;
    };
    [[nodiscard]] const std::vector<Panel>& panels() const { return m_panels; }
    [[nodiscard]] QString startedText() const;
    [[nodiscard]] static QString rarityText(const Completion::Rarity& rarity);

signals:
    // The panels were drawn again.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad(bool appearing);
    void stopLoad();
    void queueNewSets();
    void loadNext();
    // The distinct cached cards held per set, in set id order.
    [[nodiscard]] static std::vector<StartedSet> heldPerSet(
        const std::vector<CollectionItem>& items,
        const std::unordered_map<std::int64_t, CardSummary>& cards);
    // By completion, as startedSets() orders them.
    [[nodiscard]] static std::vector<StartedSet> byCompletion(
        std::vector<StartedSet> held, const std::map<std::int64_t, SetDetail>& sets);
    void render();
    void fillPanel(Panel& panel, const StartedSet& entry);
    [[nodiscard]] const Completion::SetProgress* progressOf(std::int64_t setId) const;

    AppModel* m_model;
    // heldPerSet() of the model's lists; none since they changed. Each set's detail arriving
    // sorts them again without counting a big collection again.
    mutable std::optional<std::vector<StartedSet>> m_held;
    std::map<std::int64_t, SetDetail> m_sets;
    std::optional<Completion> m_completion;
    Market m_completionMarket = Market::us;  // the market m_completion was made for
    // One request at a time: the details of m_queue in order, then the completion. Stopping
    // the load drops both tasks' answers.
    KeyedTask<QString, SetDetail> m_detailTask;
    KeyedTask<QString, Completion> m_completionTask;
    std::optional<QString> m_loadedKey;
    std::deque<std::int64_t> m_queue;
    std::set<std::int64_t> m_asked;  // each set's detail is asked for once per load
    bool m_completionAsked = false;
    bool m_visible = false;

    QVBoxLayout* m_column = nullptr;
    QLabel* m_started = nullptr;
    std::vector<Panel> m_panels;
};

}  // namespace marrowby
