// The Collection tab's root: the collection page, built fresh with its initial state.
#pragma once

#include "MarrowbyFeatures/RootView/AppContext.h"

#include <memory>

namespace marrowby {

class CollectionPage;
class FileDialogs;

class CollectionView final : public NavPage {
    Q_OBJECT

public:
    explicit CollectionView(const PageEnv& env, std::shared_ptr<FileDialogs> dialogs = nullptr,
                            QWidget* parent = nullptr);

    [[nodiscard]] QList<QWidget*> toolbarItems() const override;
    [[nodiscard]] CollectionPage* page() const { return m_page; }

private:
    CollectionPage* m_page;
};

}  // namespace marrowby
