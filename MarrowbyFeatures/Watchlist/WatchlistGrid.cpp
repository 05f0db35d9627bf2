/*
 * Shows the watched cards as tiles and lets the user unwatch them by menu, keyboard or assistive
 * technology. reload() copies the model's entries and cards into two parallel vectors, where a row
 * number names the same tile in both. The menu action and the accessible action both end in
 * unwatch(), which looks the row up there and asks the model to toggle it. The accessible classes
 * mirror the grid as a list with one item per row, reading names and positions from the view when
 * asked.
 */
#include "MarrowbyFeatures/Watchlist/WatchlistGrid.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyUI/Cards/CardTileModel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QShowEvent>

#include <memory>
#include <unordered_map>

namespace marrowby {

namespace {

// Clients pass back the name they got from actionNames(), so both sides must use this one string.
const QString kUnwatch = QStringLiteral("Unwatch");

// One tile: named and described by the tile model, pressed to open, with "Unwatch".
class TileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TileAccessible(WatchlistGrid* grid, int row) : m_grid(grid), m_row(row) {}

    [[nodiscard]] bool isValid() const override {
        // A tile stands for a row, not a card. When the list shrinks, the tiles past its end turn
        // invalid but stay registered, and they work again if it grows back.
        return m_grid && m_row < m_grid->tileModel()->rowCount();
    }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override {
        return m_grid ? m_grid->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        // The index is looked up on each call, because a stored one would go stale when the model
        // is reset.
        const QModelIndex index = m_grid->tileModel()->index(m_row);
        if (t == QAccessible::Name) return index.data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description) {
            return index.data(Qt::AccessibleDescriptionRole).toString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = m_grid->visualRect(m_grid->tileModel()->index(m_row));
        // visualRect() is in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(m_grid->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        if (!isValid()) state.invalid = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            // The cast matters: the action interface is the second base, so its address differs
            // from that of the object itself.
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override { return {pressAction(), kUnwatch}; }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == kUnwatch) {
            m_grid->unwatch(m_row);
        } else if (name == pressAction()) {
            // Emits the view's own signal, so a press takes the same path as a mouse click.
            emit m_grid->clicked(m_grid->tileModel()->index(m_row));
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<WatchlistGrid> m_grid;
    int m_row;
};

// The grid as a list of its tiles. Tile interfaces are made once per row and kept registered
// (Qt owns registered interfaces) until the grid goes.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(WatchlistGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
    ~GridAccessible() override {
        // Tiles have no QObject whose destruction would make Qt drop them, so they must be deleted
        // by id here.
        for (const auto& [row, id] : m_tiles) QAccessible::deleteAccessibleInterface(id);
    }

    [[nodiscard]] int childCount() const override { return grid()->tileModel()->rowCount(); }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Returning the registered tile keeps its identity stable across calls, and indexOfChild()
        // relies on that when it compares pointers.
        if (const auto found = m_tiles.find(index); found != m_tiles.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* tile = new TileAccessible(grid(), index);
        m_tiles.emplace(index, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [row, id] : m_tiles) {
            if (QAccessible::accessibleInterface(id) == child) return row;
        }
        // Also the answer for a tile this grid never handed out through child().
        return -1;
    }

private:
    [[nodiscard]] WatchlistGrid* grid() const { return static_cast<WatchlistGrid*>(widget()); }
    mutable std::unordered_map<int, QAccessible::Id> m_tiles;
};

QAccessibleInterface* gridFactory(const QString& key, QObject* object) {
    // Qt passes the class name with its namespace, and the class is final, so a match makes the
    // static_cast below valid. Null leaves other objects to the remaining factories.
    if (key == QLatin1String("marrowby::WatchlistGrid") && object && object->isWidgetType()) {
        return new GridAccessible(static_cast<WatchlistGrid*>(object));
    }
    return nullptr;
}

}  // namespace

WatchlistGrid::WatchlistGrid(const PageEnv& env, QWidget* parent)
    : CardGridView(env, true, parent) {
    // A function-local static, so the first grid installs the factory for the whole process and
    // later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
}

void WatchlistGrid::reload() {
    const AppModel* model = env().context ? env().context->model() : nullptr;
    if (!model) return;
    std::vector<WatchItem> entries;
    std::vector<CardSummary> cards;
    for (const WatchItem& entry : model->watch()) {
        const auto card = model->cards().find(entry.cardId);
        // Skipping before either push keeps the vectors in step. With A, B and C watched and B not
        // cached, both hold A and C, and row 1 means C.
        if (card == model->cards().end()) continue;
        entries.push_back(entry);
        cards.push_back(card->second);
    }
    // Both are compared: a refresh can change a card's data while the entries stay the same, and
    // the reverse.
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
    // The row may come from an accessibility client or a menu action, so it is checked against the
    // current list.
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
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // don't count as a new appearance.
    if (event->spontaneous()) return;
    AppModel* model = env().context ? env().context->model() : nullptr;
    if (!model) return;
    ++m_refreshes;
    model->refreshSummaries();
}

void WatchlistGrid::contextMenuEvent(QContextMenuEvent* event) {
    // A keyboard request has no meaningful pointer position, so it takes the current tile and
    // opens the menu at that tile's centre.
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard
                                  ? currentIndex()
                                  : indexAt(viewport()->mapFrom(this, event->pos()));
    std::unique_ptr<QMenu> menu(menuFor(index));
    if (!menu) return;
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(visualRect(index).center())
                          : event->globalPos();
    // exec() blocks until the menu closes, so the action runs while the menu is still alive; the
    // unique_ptr frees it afterwards.
    menu->exec(at);
}

void WatchlistGrid::keyPressEvent(QKeyEvent* event) {
    // The modifiers must match exactly: Ctrl+Shift+F10 goes on to the base class.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The empty points are never used, because the keyboard reason makes contextMenuEvent()
        // work from the current tile.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menu);
        return;
    }
    CardGridView::keyPressEvent(event);
}

}  // namespace marrowby
