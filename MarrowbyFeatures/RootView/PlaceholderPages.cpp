#include "MarrowbyFeatures/RootView/PlaceholderPages.h"

#include "MarrowbyUI/Theme/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace marrowby {

PlaceholderPage::PlaceholderPage(const QString& title, const QString& note, QWidget* parent)
    : NavPage(parent), m_note(note) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(8);
    auto* heading = new QLabel(title.toUpper(), this);
    heading->setFont(Theme::display(22, FontWeight::bold));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, Theme::accent());
    heading->setPalette(palette);
    auto* text = new QLabel(note, this);
    text->setFont(Theme::mono(12, FontWeight::regular));
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    text->setPalette(palette);
    text->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch(1);
}

PageFactory placeholderPages() {
    PageFactory pages;
    pages.root = [](const PageEnv&, AppTab tab, const QString& query) -> NavPage* {
        const QString name = QString::fromUtf8(title(tab).data(), qsizetype(title(tab).size()));
        QString note = QStringLiteral("This page is on its way.");
        if (tab == AppTab::explore && !query.isEmpty()) {
            note = QStringLiteral("Search: %1").arg(query);
        }
        return new PlaceholderPage(name, note);
    };
    pages.card = [](const PageEnv&, const CardRoute& route) -> NavPage* {
        return new PlaceholderPage(QStringLiteral("Card"), QStringLiteral("Card %1").arg(route.id));
    };
    pages.set = [](const PageEnv&, const SetRoute& route) -> NavPage* {
        const QString name = QString::fromStdString(route.name);
        return new PlaceholderPage(name.isEmpty() ? QStringLiteral("Set") : name,
                                   QStringLiteral("Set %1").arg(route.id));
    };
    return pages;
}

}  // namespace marrowby
