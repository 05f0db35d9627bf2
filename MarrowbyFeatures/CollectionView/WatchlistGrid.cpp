/*
 * Joins the model's watch list with its card summaries and shows the result as a card grid with an
 * "Unwatch" menu entry. reload() fills m_entries and m_cards in step, so one row number addresses
 * both, and unwatch() uses that row to find what to toggle. Mouse and keyboard menu requests both
 * end in contextMenuEvent(). The model is looked up anew in each method, and without one nothing
 * happens.
 */
#include "MarrowbyFeatures/CollectionView/WatchlistGrid.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

#include <memory>

namespace marrowby {

WatchlistGrid::WatchlistGrid(const PageEnv& env, QWidget* parent)
    : CardGridView(env, true, parent) {
    setFocusPolicy(Qt::StrongFocus);
    reload();
}

void WatchlistGrid::reload() {
    const AppModel* model = env().context ? env().context->model() : nullptr;
    if (!model) return;
    std::vector<WatchItem> entries;
    std::vector<CardSummary> cards;
    for (const WatchItem& entry : model->watch()) {
        const auto card = model->cards().find(entry.cardId);
        // A watched card without a summary is left out of both vectors; skipping it in only one
        // would shift their rows apart.
        if (card == model->cards().end()) continue;
        entries.push_back(entry);
        cards.push_back(card->second);
    }
    // An unchanged list returns here, so the view is not handed the same cards again.
    if (entries == m_entries && cards == m_cards) return;
    m_entries = std::move(entries);
    m_cards = std::move(cards);
    setCards(m_cards);
}

QMenu* WatchlistGrid::menuFor(const QModelIndex& index) {
    QMenu* menu = contextMenuFor(index);
    if (!menu) return nullptr;
    const int row = index.row();
    QAction* unwatchAction = menu->addAction(QStringLiteral("Unwatch"));
    connect(unwatchAction, &QAction::triggered, this, [this, row] { unwatch(row); });
    return menu;
}

void WatchlistGrid::unwatch(int row) {
    // A row outside the list, such as the -1 of an invalid index, changes nothing.
    if (row < 0 || row >= static_cast<int>(m_entries.size())) return;
    AppModel* model = env().context ? env().context->model() : nullptr;
    if (!model) return;
    // Copies: the toggle reloads the model, and the page these belong to.
    const std::int64_t printingId = m_entries[static_cast<size_t>(row)].printingId;
    const CardSummary card = m_cards[static_cast<size_t>(row)];
    model->toggleWatch(printingId, card);
}

void WatchlistGrid::showEvent(QShowEvent* event) {
    CardGridView::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored;
    // only shows made by the application ask for new summaries.
    if (event->spontaneous()) return;
    AppModel* model = env().context ? env().context->model() : nullptr;
    if (!model) return;
    ++m_refreshes;
    model->refreshSummaries();
}

void WatchlistGrid::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard
                                  ? currentIndex()
                                  : indexAt(viewport()->mapFrom(this, event->pos()));
    // The menu is owned here and deleted after exec() returns, by which time a chosen action has
    // already run.
    std::unique_ptr<QMenu> menu(menuFor(index));
    if (!menu) return;
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(visualRect(index).center())
                          : event->globalPos();
    menu->exec(at);
}

void WatchlistGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // This event carries null points, so contextMenuEvent() takes the current index and the
        // centre of its rectangle instead.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menu);
        return;
    }
    CardGridView::keyPressEvent(event);
}

}  // namespace marrowby
