// The Watchlist page: the empty state, or the header and the grid of watched printings.
#pragma once

#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Support/OncePerTurn.h"

#include <cstddef>

class QLabel;
class QScrollArea;

namespace marrowby {

class AppModel;
class EmptyState;
class SignHeader;
class WatchlistGrid;

// Follows the model's watch entries, cached cards and market, redrawn once per event-loop turn.
class WatchlistView final : public NavPage {
    Q_OBJECT
public:
    explicit WatchlistView(const PageEnv& env, QWidget* parent = nullptr);

    // "3 watched · EU": every entry counts, cached or not.
    [[nodiscard]] static QString countText(std::size_t entries, Market market);

    // Draws now what a queued redraw would draw.
    void refresh();

    [[nodiscard]] EmptyState* emptyState() const { return m_empty; }
    [[nodiscard]] QScrollArea* gridPage() const { return m_scroll; }
    [[nodiscard]] SignHeader* header() const { return m_header; }
    [[nodiscard]] QLabel* countLabel() const { return m_count; }
    [[nodiscard]] WatchlistGrid* grid() const { return m_grid; }

private:
    void scheduleRefresh();

    PageEnv m_env;
    EmptyState* m_empty;
    QScrollArea* m_scroll;
    SignHeader* m_header;
    QLabel* m_count;
    WatchlistGrid* m_grid;
    OncePerTurn m_refresh{this, [this] { refresh(); }};
};

}  // namespace marrowby
