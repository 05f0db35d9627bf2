// The two panels over the holdings table: the value by game and the week's largest movers.
#pragma once

#include "MarrowbyFeatures/Collection/HoldingRows.h"

#include <QWidget>

class QBoxLayout;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class HUDPanel;

class CollectionBreakdowns final : public QWidget {
    Q_OBJECT

public:
    explicit CollectionBreakdowns(const AppModel& model, QWidget* parent = nullptr);

    // Rebuilds both panels from the binder's totals and movers; the table's filters play no
    // part in them.
    void render(const HoldingBreakdowns& breakdowns);

    [[nodiscard]] bool sideBySide() const { return m_side; }
    // The stacked form's: a narrower offer makes the panels stack instead of squeezing.
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] HUDPanel* byGame() const { return m_byGame; }
    [[nodiscard]] HUDPanel* moversPanel() const { return m_movers; }

signals:
    void cardRequested(std::int64_t cardId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Side by side when each panel's natural width fits in half the row, else stacked.
    void arrange();

    const AppModel& m_model;
    HUDPanel* m_byGame = nullptr;
    HUDPanel* m_movers = nullptr;
    QBoxLayout* m_layout = nullptr;
    bool m_side = true;
};

}  // namespace marrowby
