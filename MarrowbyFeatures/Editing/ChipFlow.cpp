#include "MarrowbyFeatures/Editing/ChipFlow.h"

#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QHBoxLayout>

namespace marrowby {

ChipFlow::ChipFlow(const QStringList& titles, std::function<void(int)> pick, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (int i = 0; i < titles.size(); ++i) {
        auto* chip = new Chip(
            titles[i], false, [pick, i] { pick(i); }, this);
        m_chips.append(chip);
        addByContent(layout, chip);
    }
    layout->addStretch(1);
}

void ChipFlow::select(const std::function<bool(int)>& selected) {
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(selected(i));
}

}  // namespace marrowby
