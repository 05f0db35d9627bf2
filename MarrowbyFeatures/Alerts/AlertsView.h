// The Alerts page: the account's price alerts with their switches, deletion and firing history.
#pragma once

#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyFeatures/Alerts/AlertRules.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Support/OncePerTurn.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace marrowby {

class AlertRow;
class AppModel;
class SignHeader;

// Shows the model's alerts only: every change goes through the model and shows when the model's
// list changes. The page's own state is which history is open and the histories fetched; only
// successful answers are kept, so a failed fetch is asked again on the next opening. Redraws are
// coalesced into one per event-loop turn.
class AlertsView final : public NavPage {
    Q_OBJECT
public:
    explicit AlertsView(const PageEnv& env, QWidget* parent = nullptr);
    ~AlertsView() override;

    [[nodiscard]] AlertsContent content() const { return m_content; }
    [[nodiscard]] const std::optional<std::string>& openHistory() const { return m_open; }
    [[nodiscard]] const std::unordered_map<std::string, std::vector<AlertEvent>>& events() const {
        return m_events;
    }
    // How many history fetches were started.
    [[nodiscard]] int fetchesStarted() const { return m_fetches; }

    void toggleHistory(const std::string& alertId);
    // Draws now what a queued redraw would draw.
    void refresh();

    [[nodiscard]] SignHeader* header() const { return m_header; }
    [[nodiscard]] QLabel* countLabel() const { return m_count; }
    [[nodiscard]] QWidget* contentWidget() const { return m_contentWidget; }
    [[nodiscard]] const std::vector<AlertRow*>& rows() const { return m_rows; }
    [[nodiscard]] AlertRow* row(const std::string& alertId) const;
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] AppModel& model() const;
    void scheduleRefresh();
    void setContentWidget(QWidget* widget);
    QWidget* makeContent(AlertsContent content);
    void syncRows();
    AlertRow* makeRow(const PriceAlert& alert);
    void showHistory(AlertRow* row);
    void fetchEvents(const std::string& alertId);

    PageEnv m_env;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    SignHeader* m_header;
    QLabel* m_count;
    QWidget* m_contentWidget = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    std::optional<AlertsContent> m_shown;
    std::optional<LoadFailure> m_failureShown;
    AlertsContent m_content = AlertsContent::signedOut;
    std::vector<AlertRow*> m_rows;
    std::unordered_map<std::string, AlertRow*> m_rowById;
    std::optional<std::string> m_open;
    std::unordered_map<std::string, std::vector<AlertEvent>> m_events;
    OncePerTurn m_refresh{this, [this] { refresh(); }};
    int m_fetches = 0;
};

}  // namespace marrowby
