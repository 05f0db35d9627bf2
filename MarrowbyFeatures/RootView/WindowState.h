// The observable state of one window that shows pages: its page, the search-focus request and
// the actions of the card page it shows. The menu commands act on the active window's state.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace marrowby {

// What a card page lets the menu do; the closures capture the page that published them.
struct CardActions {
    std::int64_t cardId = 0;
    std::function<void()> add;
    std::function<void()> toggleWatch;
    bool watching = false;
    std::function<void()> buy;  // empty when the card has no marketplace link
    std::function<void()> alert;
};

// GUI thread only. One per main or card window, for the window's lifetime.
class WindowState final : public QObject {
    Q_OBJECT
public:
    explicit WindowState(AppTab tab, QObject* parent = nullptr);

    // These three notify only on a change.
    [[nodiscard]] AppTab tab() const { return m_tab; }
    void setTab(AppTab tab);
    [[nodiscard]] std::int64_t searchRequest() const { return m_searchRequest; }
    void setSearchRequest(std::int64_t request);
    [[nodiscard]] bool pendingSearchFocus() const { return m_pendingSearchFocus; }
    void setPendingSearchFocus(bool pending);

    // Always notifies: actions have no equality.
    [[nodiscard]] const std::optional<CardActions>& card() const { return m_card; }
    void setCard(std::optional<CardActions> card);
    // A leaving card page: clears the actions only when they are still its own.
    void withdrawCard(std::int64_t cardId);

    // "Find a Card…": pending first, then the page, then the counter.
    void requestSearchFocus();

signals:
    void tabChanged();
    void searchRequestChanged();
    void pendingSearchFocusChanged();
    void cardChanged();

private:
    AppTab m_tab;
    std::int64_t m_searchRequest = 0;
    bool m_pendingSearchFocus = false;
    std::optional<CardActions> m_card;
};

}  // namespace marrowby
