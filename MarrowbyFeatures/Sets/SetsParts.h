// Small pieces the Sets pages share: their scrolling column, the game's tube capsule, the mono
// captions, the busy indicator, the overview's set tiles and the failure views.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace marrowby {

class AppModel;
struct CardSet;
class LoadFailure;
class NeonLabel;

// A glowing capsule in the game's colour, 4 × 22, that opens a game's panel header.
class TubeCapsule final : public QWidget, public Bleed {
    Q_OBJECT

public:
    explicit TubeCapsule(const QColor& tube, QWidget* parent = nullptr);

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr QSizeF size{4, 22};
    static constexpr qreal glow = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tube;
    QString m_key;
};

// One count of the set page's header: the label in capitals over the glowing value, framed.
// One accessible element, "label value".
class CountTile final : public QWidget {
    Q_OBJECT

public:
    CountTile(const QString& label, const QString& value, QWidget* parent = nullptr);

    [[nodiscard]] NeonLabel* valueLabel() const { return m_value; }
    [[nodiscard]] QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    NeonLabel* m_value;
};

// Fills `page` with a frameless scroll area, its vertical bar always shown, over a transparent
// column with those margins and spacing, returned through `column`.
[[nodiscard]] QScrollArea* scrollingPage(QWidget* page, const QMargins& margins, int spacing,
                                         QVBoxLayout** column);
// The check-off hint: the checklist symbol and what a click on a bar does.
[[nodiscard]] QWidget* checkOffHint();
// Mono 12 regular in the colour, shown as given.
[[nodiscard]] QLabel* monoLabel(const QString& text, const QColor& colour);
// An indeterminate busy bar across the width, `top` below what precedes it.
[[nodiscard]] QWidget* progressIndicator(int top);
// The overview's set tiles in the shared column rule for set tiles (150 to 220 wide, 14 apart,
// no side padding), rows 14 apart and aligned at the top; as tall as its rows.
class SetTileGrid final : public QWidget {
    Q_OBJECT

public:
    SetTileGrid(const PageEnv& env, const std::vector<CardSet>& sets,
                std::function<void(const SetRoute&)> open, QWidget* parent = nullptr);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr int rowSpacing = 14;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the tiles for `width` and gives the height they take.
    int place(int width, bool apply) const;

    QList<QWidget*> m_tiles;
};

// The full-page countdown of a cooldown on the model's clock, with no note.
[[nodiscard]] QWidget* cooldownView(const AppModel& model, const LoadFailure& failure,
                                    std::function<void()> retry);

}  // namespace marrowby
