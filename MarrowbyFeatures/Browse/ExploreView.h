// The Explore page: the toolbar's search field, the home screen while it is empty, else the
// search results in a card grid with further pages on request.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/Scheduler.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace marrowby {

class CardGridView;
class Failure;
template <class T>
class Result;
class ChromeButton;
class SignHeader;

// A search goes out 0.25 s after the last change of the text, in the market of that moment,
// and again on every appearance. Answers apply only while the text as typed is still the one
// they were asked for (a further page also needs the results it extends): a late answer never
// puts one query's cards under another's title. A dropped answer only ends its own busy flag.
class ExploreView final : public NavPage {
    Q_OBJECT
public:
    ExploreView(const PageEnv& env, const QString& query, QWidget* parent = nullptr);
    ~ExploreView() override;

    [[nodiscard]] QList<QWidget*> toolbarItems() const override;

    // The text exactly as typed; the field and the home screen edit it.
    [[nodiscard]] const QString& query() const { return m_query; }
    void setQuery(const QString& text);
    [[nodiscard]] QString trimmedQuery() const;

    [[nodiscard]] const std::vector<CardSummary>& results() const { return m_results; }
    [[nodiscard]] std::int64_t total() const { return m_total; }
    [[nodiscard]] std::int64_t page() const { return m_page; }
    [[nodiscard]] bool isSearching() const { return m_searching; }
    [[nodiscard]] bool isLoadingMore() const { return m_loadingMore; }
    [[nodiscard]] const std::optional<LoadFailure>& searchFailure() const { return m_failure; }

    // What the results section shows.
    enum class Section { home, failure, cooldown, progress, noCards, results };
    [[nodiscard]] Section section() const;

    // "12 results for “pika”", with the text as typed.
    [[nodiscard]] static QString title(std::int64_t total, const QString& query);
    // How many the more button offers: the smaller of what is left and a page of 40.
    [[nodiscard]] static std::int64_t moreCount(std::int64_t total, std::size_t shown);

    // The cards of a further page that join `shown`: those whose ids `shown` does not hold, in
    // the page's order, repeats within the page included.
    [[nodiscard]] static std::vector<CardSummary> appendable(const std::vector<CardSummary>& shown,
                                                             std::vector<CardSummary> page);

    void retry();
    void loadMore();

    [[nodiscard]] QLineEdit* searchField() const { return m_field; }
    [[nodiscard]] QWidget* home() const { return m_home; }
    [[nodiscard]] SignHeader* header() const { return m_header; }
    [[nodiscard]] QLabel* showingLabel() const { return m_showing; }
    [[nodiscard]] CardGridView* grid() const { return m_grid; }
    [[nodiscard]] ChromeButton* moreButton() const { return m_more; }
    [[nodiscard]] QWidget* failureView() const { return m_failureView; }

    static constexpr int pageSize = 40;
    static constexpr std::chrono::milliseconds debounce{250};
    static constexpr std::chrono::milliseconds focusDelay{150};

    // How often the field was focused (the menu's request or a pending one).
    [[nodiscard]] int focusCount() const { return m_focusCount; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What a request was sent for.
    struct Sent {
        QString query;  // as typed
        std::uint64_t id = 0;
        std::uint64_t generation = 0;
    };

    void textChanged(const QString& text);
    void scheduleSearch();
    void sendFirstPage(const QString& typed);
    void applyFirstPage(const Sent& sent, const std::string& trimmed, CardList answer);
    void failFirstPage(const Sent& sent, const Failure& failure);
    void applyNextPage(const Sent& sent, Result<CardList> result);
    void focusIfPending();
    void focusField();
    void render();
    void showHome(bool shown);
    void setFailureView(QWidget* view);
    [[nodiscard]] AppModel& model() const;

    PageEnv m_env;
    QString m_query;
    std::vector<CardSummary> m_results;
    std::int64_t m_total = 0;
    bool m_searching = false;
    std::optional<LoadFailure> m_failure;
    std::int64_t m_page = 1;
    bool m_loadingMore = false;

    // Bumped by every text change and every applied first page: a further page extends only the
    // results of its own generation.
    std::uint64_t m_generation = 0;
    std::uint64_t m_lastSearch = 0;  // the newest first-page request
    std::uint64_t m_lastMore = 0;    // the newest further-page request
    std::uint64_t m_nextId = 0;
    Scheduler::Handle m_wait = 0;
    Scheduler::Handle m_retryWait = 0;
    Scheduler::Handle m_focusWait = 0;
    int m_focusCount = 0;
    std::stop_source m_stop;  // requested when the page goes

    QLineEdit* m_field;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_home = nullptr;
    QWidget* m_failureView = nullptr;
    std::optional<LoadFailure> m_failureShown;
    QProgressBar* m_progress;
    QWidget* m_noCards = nullptr;
    SignHeader* m_header;
    QLabel* m_showing;
    CardGridView* m_grid;
    QWidget* m_moreRow;
    ChromeButton* m_more;
};

}  // namespace marrowby
