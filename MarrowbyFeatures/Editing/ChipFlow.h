// Choices as chips in rows that wrap, 6 apart; the owner keeps the selection.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace marrowby {

class Chip;

class ChipFlow final : public QWidget {
    Q_OBJECT

public:
    // One chip per title, in order; a click calls `pick` with its index and changes nothing else.
    ChipFlow(const QStringList& titles, std::function<void(int)> pick, QWidget* parent = nullptr);

    static constexpr int spacing = 6;

    // Shows as selected the chips for which `selected` holds.
    void select(const std::function<bool(int)>& selected);
    [[nodiscard]] const QList<Chip*>& chips() const { return m_chips; }

private:
    QList<Chip*> m_chips;
};

}  // namespace marrowby
