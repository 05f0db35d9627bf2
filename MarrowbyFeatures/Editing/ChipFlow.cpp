/*
 * Builds one chip per title in a wrapping layout and passes each click out by index, while the
 * selected look changes only through select(), which asks its predicate about every chip.
 */
#include "MarrowbyFeatures/Editing/ChipFlow.h"

#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyUI/Components/Chip.h"

namespace marrowby {

ChipFlow::ChipFlow(const QStringList& titles, std::function<void(int)> pick, QWidget* parent)
    : QWidget(parent) {
    // Never taller than its rows: spare height belongs to the column around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Rows wrap, so the height a layout gives must follow the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new FlowLayout(this, spacing, spacing);
    for (int i = 0; i < titles.size(); ++i) {
        auto* chip = new Chip(
            titles[i], false, [pick, i] { pick(i); }, this);
        m_chips.append(chip);
        layout->addWidget(chip);
    }
}

void ChipFlow::select(const std::function<bool(int)>& selected) {
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(selected(i));
}

}  // namespace marrowby
