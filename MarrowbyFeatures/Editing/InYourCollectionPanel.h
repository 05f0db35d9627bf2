// The card page's list of the user's holdings of one card, each with an Edit button.
#pragma once

#include "MarrowbyFeatures/Support/OncePerTurn.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QVBoxLayout;

namespace marrowby {

class AppModel;
class HUDPanel;
struct CollectionItem;

// Follows the model's holdings and binders; hidden, taking no space, without a holding. The
// brackets' glow lies in its bleed: lay it out by content.
class InYourCollectionPanel final : public QWidget, public Bleed {
    Q_OBJECT

public:
    InYourCollectionPanel(AppModel& model, std::int64_t cardId,
                          std::function<void(const CollectionItem&)> edit,
                          QWidget* parent = nullptr);

    // The details of a holding, joined by " · ".
    [[nodiscard]] static QString details(const AppModel& model, const CollectionItem& item);
    // "paid $12.34", or empty without both cost and currency.
    [[nodiscard]] static QString paidText(const AppModel& model, const CollectionItem& item);

    [[nodiscard]] QMargins bleed() const override;

    // Rebuilds from the model now instead of at the next turn of the event loop.
    void rebuild();

private:
    void schedule();

    AppModel& m_model;
    std::int64_t m_cardId;
    std::function<void(const CollectionItem&)> m_edit;
    HUDPanel* m_panel;
    QVBoxLayout* m_rows;
    OncePerTurn m_pending{this, [this] { rebuild(); }};
};

}  // namespace marrowby
