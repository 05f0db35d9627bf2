/*
 * Holds one window's tab, search and card state, and signals changes so that views can follow; all
 * setters but setCard() stay silent when the value is the same.
 */
#include "MarrowbyFeatures/RootView/WindowState.h"

namespace marrowby {

WindowState::WindowState(AppTab tab, QObject* parent) : QObject(parent), m_tab(tab) {}

void WindowState::setTab(AppTab tab) {
    if (m_tab == tab) return;
    m_tab = tab;
    emit tabChanged();
}

void WindowState::setSearchRequest(std::int64_t request) {
    if (m_searchRequest == request) return;
    m_searchRequest = request;
    emit searchRequestChanged();
}

void WindowState::setPendingSearchFocus(bool pending) {
    if (m_pendingSearchFocus == pending) return;
    m_pendingSearchFocus = pending;
    emit pendingSearchFocusChanged();
}

void WindowState::setCard(std::optional<CardActions> card) {
    m_card = std::move(card);
    emit cardChanged();
}

void WindowState::withdrawCard(std::int64_t cardId) {
    if (m_card && m_card->cardId == cardId) setCard(std::nullopt);
}

// The focus flag is set before the tab changes, so a listener to tabChanged already finds it. The
// counter goes up each time, so a repeated request still signals when tab and flag are unchanged.
void WindowState::requestSearchFocus() {
    setPendingSearchFocus(true);
    setTab(AppTab::explore);
    setSearchRequest(m_searchRequest + 1);
}

}  // namespace marrowby
