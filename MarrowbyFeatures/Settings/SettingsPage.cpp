/*
 * Builds a tab's scrolling body from nested layouts and widgets, each owned by the one around it,
 * so that all of them go with the tab.
 */
#include "MarrowbyFeatures/Settings/SettingsPage.h"

#include "MarrowbyUI/Components/NightBackground.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace marrowby {

QVBoxLayout* scrollingColumn(QWidget* tab, int spacing) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new NightBackground(tab);
    outer->addWidget(background);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);

    auto* scroll = new QScrollArea(background);
    scroll->setFrameShape(QFrame::NoFrame);
    // Content follows the viewport's width, which the missing horizontal scroll bar relies on.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    backgroundLayout->addWidget(scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(spacing);
    column->setContentsMargins(24, 24, 24, 24);
    // The content's layout has to be in place before this call, as QScrollArea requires; the area
    // then owns the content.
    scroll->setWidget(content);
    return column;
}

}  // namespace marrowby
