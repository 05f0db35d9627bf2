// The watchlist's tiles: one per watch entry whose card is cached, in the model's order.
#pragma once

#include "MarrowbyCore/Store/WatchItem.h"
#include "MarrowbyFeatures/Browse/CardGrid.h"

#include <vector>

namespace marrowby {

// An entry without a cached card gets no cell (a hole would look broken); its tile comes with
// the card-cache refresh that each appearance of the grid starts. The context menu adds
// "Unwatch", which removes only the cell's own printing.
class WatchlistGrid final : public CardGridView {
    Q_OBJECT
public:
    // Empty until the first reload().
    explicit WatchlistGrid(const PageEnv& env, QWidget* parent = nullptr);

    // Re-reads the entries and cached cards; the cells are rebuilt only when they changed.
    void reload();
    // The watch entry of each cell.
    [[nodiscard]] const std::vector<WatchItem>& entries() const { return m_entries; }
    // The cell's menu: "Open in New Window", "Unwatch"; the caller owns it.
    [[nodiscard]] QMenu* menuFor(const QModelIndex& index);
    void unwatch(int row);
    // How many card-cache refreshes the grid started.
    [[nodiscard]] int refreshes() const { return m_refreshes; }

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<WatchItem> m_entries;
    std::vector<CardSummary> m_cards;
    int m_refreshes = 0;
};

}  // namespace marrowby
