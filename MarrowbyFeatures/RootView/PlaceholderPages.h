// The labelled stand-ins of the pages and account views until their own issues build them.
#pragma once

#include "MarrowbyFeatures/RootView/AppContext.h"

namespace marrowby {

// A page that names itself and shows a short note; nothing else.
class PlaceholderPage final : public NavPage {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& note, QWidget* parent = nullptr);
    [[nodiscard]] QString note() const { return m_note; }

private:
    QString m_note;
};

[[nodiscard]] PageFactory placeholderPages();

}  // namespace marrowby
