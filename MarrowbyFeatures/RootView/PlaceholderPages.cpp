/*
 * Supplies the functions that make a window's pages: one for the root page of each tab, and two
 * existing route functions for card and set pages. The root function picks the real view where it
 * can and otherwise falls back to a plain page showing the tab's title and a fixed note, so it
 * returns a page for every tab value.
 */
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"

#include "MarrowbyFeatures/Alerts/AlertsView.h"
#include "MarrowbyFeatures/Browse/ExploreView.h"
#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/Collection/CollectionView.h"
#include "MarrowbyFeatures/Sets/DesktopSetsView.h"
#include "MarrowbyFeatures/Settings/SettingsView.h"
#include "MarrowbyFeatures/Watchlist/WatchlistView.h"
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
    // The heading keeps its own copy of the palette, so changing this variable again recolours
    // only the note.
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    text->setPalette(palette);
    text->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addStretch(1);
}

PageFactory placeholderPages() {
    PageFactory pages;
    // Explore is the one tab built without a context, and the one that receives the search query.
    // Another tab with a null context falls through to the placeholder page. No parent is passed
    // to these pages, so the caller has to take ownership.
    pages.root = [](const PageEnv& env, AppTab tab, const QString& query) -> NavPage* {
        if (tab == AppTab::explore) return new ExploreView(env, query);
        if (tab == AppTab::sets && env.context) return new DesktopSetsView(env);
        if (tab == AppTab::collection && env.context) return new CollectionView(env);
        if (tab == AppTab::alerts && env.context) return new AlertsView(env);
        if (tab == AppTab::watchlist && env.context) return new WatchlistView(env);
        if (tab == AppTab::settings && env.context) return new SettingsView(env);
        const QString name = QString::fromUtf8(title(tab).data(), qsizetype(title(tab).size()));
        return new PlaceholderPage(name, QStringLiteral("This page is on its way."));
    };
    pages.card = cardRouteDestination;
    pages.set = setRouteDestination;
    return pages;
}

}  // namespace marrowby
