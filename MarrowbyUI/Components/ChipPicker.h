// One choice of a few, drawn as a row of chips: the theme's segmented control.
#pragma once

#include "MarrowbyUI/Support/Bleed.h"

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace marrowby {

// The chips are checkable buttons of one exclusive group (ids in title order); the checked one
// shows the selected look. The row keeps room for the chips' glow, which it reports as its
// bleed. Its accessible name is `name`; each chip's is `name` and its title.
class ChipPicker final : public QWidget, public Bleed {
    Q_OBJECT

public:
    ChipPicker(const QString& name, const QStringList& titles, QWidget* parent = nullptr);

    [[nodiscard]] QButtonGroup* group() const { return m_group; }
    // Checks the chip without emitting picked().
    void setCurrent(int index);
    [[nodiscard]] int current() const;

    static constexpr int spacing = 6;

    [[nodiscard]] QMargins bleed() const override { return m_bleed; }

signals:
    // A chip was clicked (also the one already checked).
    void picked(int index);

private:
    QButtonGroup* m_group;
    QMargins m_bleed;
};

}  // namespace marrowby
