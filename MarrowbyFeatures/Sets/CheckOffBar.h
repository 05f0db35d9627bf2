// The bar under each card of a set page in check-off mode: one click adds a Near Mint copy.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <unordered_set>

class QPainter;

namespace marrowby {

class AppModel;

// Painted inside a grid's cells rather than a widget per card: the grid hands it each cell's
// bar rectangle, pointer and keys. Busy state is kept per card id, so a model reset keeps it;
// while a card's add runs its bar is disabled and presses do nothing. The model adds the copy
// and shows the toast (or its warning); the bar only starts the add and waits for it.
class CheckOffBar final : public QObject {
    Q_OBJECT

public:
    explicit CheckOffBar(AppModel* model, QObject* parent = nullptr);

    // The bar's look for an owned count, in `rect` (the cell's width, minimumHeight high).
    static void paint(QPainter& painter, const QRectF& rect, int owned, bool hover, bool busy);
    // "Add <name> to your collection", or "Add another <name>, you own <owned>".
    [[nodiscard]] static QString accessibleLabel(const CardSummary& card, int owned);

    [[nodiscard]] bool isBusy(std::int64_t cardId) const { return m_busy.count(cardId) > 0; }
    // Starts one add for the card unless one is running; false when the press was ignored.
    bool press(const CardSummary& card);

    static constexpr qreal minimumHeight = 30;
    static constexpr qreal padX = 10;
    static constexpr qreal spacing = 6;
    static constexpr qreal cut = 6;
    static constexpr qreal glowRadius = 5;
    static constexpr qreal tintOpacity = 0.16;
    static constexpr qreal dimBorder = 0.6;

signals:
    // A card's add started or ended.
    void busyChanged(std::int64_t cardId);

private:
    AppModel* m_model;
    std::unordered_set<std::int64_t> m_busy;
};

}  // namespace marrowby
