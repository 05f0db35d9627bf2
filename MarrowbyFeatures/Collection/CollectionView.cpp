/*
 * Wraps a CollectionPage as a navigation page: the constructor builds it as a child, copies its
 * title once and lays it out without margins, and toolbarItems() hands through the page's own
 * items.
 */
#include "MarrowbyFeatures/Collection/CollectionView.h"

#include "MarrowbyFeatures/Collection/CollectionPage.h"

#include <QVBoxLayout>

namespace marrowby {

CollectionView::CollectionView(const PageEnv& env, std::shared_ptr<FileDialogs> dialogs,
                               QWidget* parent)
    : NavPage(parent), m_page(new CollectionPage(env, std::move(dialogs), this)) {
    setWindowTitle(m_page->windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

QList<QWidget*> CollectionView::toolbarItems() const {
    return m_page->toolbarItems();
}

}  // namespace marrowby
