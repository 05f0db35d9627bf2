#include "MarrowbyUI/Components/ChipPicker.h"

#include "MarrowbyUI/Components/Chip.h"

#include <QButtonGroup>
#include <QHBoxLayout>

namespace marrowby {

ChipPicker::ChipPicker(const QString& name, const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    setAccessibleName(name);
    m_group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(spacing);
    for (int i = 0; i < titles.size(); ++i) {
        auto* chip = new Chip(titles[i], false, nullptr, this);
        // The group keeps the choice; the chip only shows it.
        chip->setCheckable(true);
        connect(chip, &QAbstractButton::toggled, chip, &Chip::setSelected);
        chip->setAccessibleName(name + QStringLiteral(" ") + titles[i]);
        m_bleed = chip->bleed();
        m_group->addButton(chip, i);
        addByContent(row, chip, Qt::AlignVCenter);
    }
    row->setContentsMargins(m_bleed);
    connect(m_group, &QButtonGroup::idClicked, this, &ChipPicker::picked);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChipPicker::setCurrent(int index) {
    if (QAbstractButton* chip = m_group->button(index)) chip->setChecked(true);
}

int ChipPicker::current() const {
    return m_group->checkedId();
}

}  // namespace marrowby
