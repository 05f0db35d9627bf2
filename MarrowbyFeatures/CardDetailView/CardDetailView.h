// The page of one card: its printings, prices per market and condition, price history, other
// printings and the user's holdings, with the add, watch, alert and buy actions that it also
// hands to its window's Cards menu.
#pragma once

#include "MarrowbyCore/API/ServerError.h"
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/CardDetail.h"
#include "MarrowbyCore/Models/PriceHistory.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/Scheduler.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Support/OncePerTurn.h"

#include <QDialog>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace marrowby {

class CardHistoryPanel;

// GUI thread only. The page keeps its state in the fields below and redraws from them and from
// the model's signals, once per event-loop turn. Its loads start when it appears and whenever
// their keys change, and stop when it leaves (a push over it) or goes; an answer is applied only
// while the card, market, printing, range and condition it was asked for are still the page's.
class CardDetailView final : public NavPage {
    Q_OBJECT
public:
    enum class Content { progress, signIn, message, cooldown, card };

    static constexpr qreal wideWidth = 900;
    static constexpr std::chrono::milliseconds pollDelay{8000};

    CardDetailView(const PageEnv& env, std::int64_t cardId, QWidget* parent = nullptr);
    ~CardDetailView() override;

    // State.
    [[nodiscard]] std::int64_t cardId() const { return m_cardId; }
    [[nodiscard]] const std::optional<CardDetail>& card() const { return m_card; }
    [[nodiscard]] std::optional<std::int64_t> printingId() const { return m_printingId; }
    [[nodiscard]] Condition condition() const { return m_condition; }
    [[nodiscard]] ChartRange range() const { return m_range; }
    [[nodiscard]] const std::optional<PriceHistory>& history() const { return m_history; }
    [[nodiscard]] std::optional<Date> selection() const { return m_selection; }
    [[nodiscard]] const std::optional<LoadFailure>& failure() const { return m_failure; }
    [[nodiscard]] const std::optional<LoginWall>& wall() const { return m_wall; }
    [[nodiscard]] bool polledHistory() const { return m_polledHistory; }
    [[nodiscard]] qreal detailWidth() const { return m_detailWidth; }
    [[nodiscard]] bool isWide() const { return m_detailWidth >= wideWidth; }
    [[nodiscard]] bool showAdd() const { return m_showAdd; }
    [[nodiscard]] bool showAlert() const { return m_showAlert; }
    [[nodiscard]] const std::optional<CollectionItem>& editing() const { return m_editing; }
    [[nodiscard]] Content content() const;

    // Derived values.
    [[nodiscard]] const Printing* selectedPrinting() const;
    [[nodiscard]] std::optional<PriceQuote> currentQuote() const;
    [[nodiscard]] bool historyPending() const;
    [[nodiscard]] CardSummary cardSummary() const;
    [[nodiscard]] std::vector<PrintingChoice> printingChoices() const;
    [[nodiscard]] std::optional<std::string> buyURL() const;
    [[nodiscard]] std::string marketCurrency() const;

    // What the sections change.
    void setPrintingId(std::int64_t printingId);
    void setCondition(Condition condition);
    void setRange(ChartRange range);
    void setSelection(std::optional<Date> selection);
    void openAdd();
    void openAlert();
    void openEdit(const CollectionItem& holding);
    void toggleWatch();
    void buy();
    // Loads the card again; the cooldown view's "Try again".
    void retry();

    // The sheet on screen, if any.
    [[nodiscard]] QDialog* sheet() const { return m_sheet; }
    // The widget that shows the current content (tests and screenshots look inside).
    [[nodiscard]] QWidget* body() const { return m_body; }
    [[nodiscard]] CardHistoryPanel* historyPanel() const { return m_historyPanel; }
    // Draws now what a pending redraw would draw.
    void refreshNow();

signals:
    // After each redraw.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CardDetailViewPeer;  // benchmarks apply answers without a network
    void appear();
    void leave();
    void stateChanged();
    // The range or the history changed: the history panel alone is drawn again.
    void historyChanged();
    void syncTasks(bool appearing);
    void startCardTask();
    void startHistoryTask();
    void requestCard(std::function<void()> then);
    void requestHistory(std::function<void()> then);
    void applyCard(const Result<CardDetail>& result, Market market);
    void applyHistory(const Result<PriceHistory>& result, const std::string& key);
    void syncPoll(bool appearing);
    void pollNow();
    void publishActions();
    void withdrawActions();
    void presentSheets();
    void scheduleRefresh();
    void rebuild();
    [[nodiscard]] std::string historyKey() const;

    PageEnv m_env;
    AppModel& m_model;
    std::int64_t m_cardId;
    std::optional<CardDetail> m_card;
    std::optional<std::int64_t> m_printingId;
    Condition m_condition = Condition::nm;
    ChartRange m_range = ChartRange::m3;
    std::optional<PriceHistory> m_history;
    std::optional<Date> m_selection;
    bool m_showAdd = false;
    std::optional<LoadFailure> m_failure;
    std::optional<LoginWall> m_wall;
    bool m_polledHistory = false;
    qreal m_detailWidth = 1000;
    std::optional<CollectionItem> m_editing;
    bool m_showAlert = false;

    // Tasks.
    bool m_onScreen = false;
    KeyedTask<std::string, CardDetail> m_cardTask;
    KeyedTask<std::string, PriceHistory> m_historyTask;
    std::optional<std::string> m_cardKey;
    std::optional<std::string> m_historyKey;
    std::optional<bool> m_pendingSeen;
    Scheduler::Handle m_pollWait = 0;
    std::optional<std::string> m_actionsKey;
    std::stop_source m_lifetime;
    QPointer<QDialog> m_sheet;

    // Drawing.
    OncePerTurn m_refresh{this, [this] { refreshNow(); }};
    bool m_wholeRefresh = true;  // false while only the history panel needs drawing
    std::optional<Content> m_drawnContent;
    std::optional<bool> m_drawnWide;
    QScrollArea* m_scroll;
    QWidget* m_body = nullptr;
    CardHistoryPanel* m_historyPanel = nullptr;
    QPointer<QWidget> m_image;
    std::optional<std::string> m_imageFor;
};

}  // namespace marrowby
