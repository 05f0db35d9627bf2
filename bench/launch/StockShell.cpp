// A second launch reference: what the main window's first frame shows, made of stock Qt widgets.
// The same style, palette and bundled fonts, the same menus, toolbar texts, sidebar texts,
// symbols and key texts, without the design's own drawing (glows, cut corners, the night
// background and its scan lines, the brand and kana art). Started on its own, with no store,
// keyring, sign-in channel or update checks.
#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyFeatures/Support/LaunchProbe.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

using namespace marrowby;

namespace {

// The parent owns the label. Callers still have to add it to a toolbar or layout, which gives it
// its place.
QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    return result;
}

void addMenus(QMainWindow& window) {
    // Adds one menu and its items. Titles are read as Latin-1 and item texts as UTF-8, since
    // several items end in "…"; a title with such a character would come out garbled.
    const auto menu = [&](const char* title,
                          std::initializer_list<std::pair<const char*, ShellKey>> items) {
        QMenu* added = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (const auto& [text, key] : items) {
            // No slot is connected: the key text is laid out and drawn beside the item, but
            // choosing the item runs nothing.
            added->addAction(QString::fromUtf8(text))->setShortcut(shellKey(key));
        }
    };
    menu("Tesmira", {{"Settings…", ShellKey::settings}, {"Quit Tesmira", ShellKey::quit}});
    menu("File", {{"New Window", ShellKey::newWindow}, {"Close Window", ShellKey::closeWindow}});
    menu("Edit", {{"Undo", ShellKey::undo}, {"Redo", ShellKey::redo}});
    menu("View", {{"Explore", ShellKey::explore},
                  {"Sets", ShellKey::sets},
                  {"Collection", ShellKey::collection},
                  {"Watchlist", ShellKey::watchlist},
                  {"Alerts", ShellKey::alerts}});
    menu("Cards", {{"Find a Card…", ShellKey::find},
                   {"US Market", ShellKey::usMarket},
                   {"EU Market", ShellKey::euMarket},
                   {"Add to Collection…", ShellKey::add},
                   {"Watch Price", ShellKey::watch},
                   {"Price Alert…", ShellKey::alert},
                   {"Refresh Prices", ShellKey::refresh}});
}

void addToolbar(QMainWindow& window) {
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    toolbar->addAction(QStringLiteral("Back"))->setEnabled(false);
    toolbar->addWidget(
        label(QStringLiteral("Explore"), Theme::display(15, FontWeight::semibold), toolbar));
    auto* spacer = new QWidget(toolbar);
    // An empty widget that takes all the width left over, so the market buttons and the account
    // button after it sit at the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    for (const char* market : {"US", "EU"}) {
        auto* button = new QToolButton(toolbar);
        button->setText(QString::fromLatin1(market));
        // Neither button starts checked, and no group ties them together, so checking one leaves
        // the other as it is.
        button->setCheckable(true);
        button->setFont(Theme::mono(12, FontWeight::semibold));
        toolbar->addWidget(button);
    }
    auto* account = new QToolButton(toolbar);
    account->setText(QStringLiteral("Sign in"));
    account->setIcon(Symbols::pixmap(u"person.crop.circle", 16, Theme::secondary(),
                                     toolbar->devicePixelRatioF()));
    // A tool button shows only its icon by default, which would drop "Sign in" here. The US and EU
    // buttons have no icon, so their text shows without this.
    account->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addWidget(account);
}

// Made without a parent: the caller must hand it to something that takes ownership, as the
// splitter in main does.
QWidget* sidebar() {
    auto* side = new QWidget;
    auto* column = new QVBoxLayout(side);
    column->addWidget(label(QStringLiteral("TESMIRA"), Theme::brand(24), side));
    column->addWidget(label(QStringLiteral("テスミラ"), Theme::kana(12), side));
    // Adds a heading, then one row per tab: symbol, title, key text. Groups and rows stack in the
    // order of the calls, so the calls must come before the stretch and the sign-in button.
    const auto group = [&](const char* heading, std::initializer_list<AppTab> tabs) {
        column->addWidget(
            label(QString::fromLatin1(heading), Theme::display(12, FontWeight::bold), side));
        for (const AppTab tab : tabs) {
            auto* row = new QWidget(side);
            auto* line = new QHBoxLayout(row);
            auto* mark = new QLabel(row);
            // The text is read up to a terminating zero, so what symbol() returns must be
            // zero-terminated; the same holds for title() below.
            mark->setPixmap(Symbols::pixmap(QString::fromUtf8(marrowby::symbol(tab).data()), 13,
                                            Theme::secondary(), side->devicePixelRatioF()));
            line->addWidget(mark);
            // The stretch of 1 gives the title the row's spare width, which keeps the symbol at
            // the left edge and the key text at the right.
            line->addWidget(label(QString::fromUtf8(title(tab).data()),
                                  Theme::display(13, FontWeight::semibold), row),
                            1);
            // The tab's number is reused as a key's number, so the five tabs must have the same
            // values in AppTab and ShellKey: AppTab::sets must equal ShellKey::sets, and so on.
            // Reordering either enum would still compile but show the wrong keys.
            line->addWidget(label(shellKeyText(ShellKey(static_cast<int>(tab))),
                                  Theme::mono(12, FontWeight::regular), row));
            column->addWidget(row);
        }
    };
    group("BROWSE", {AppTab::explore, AppTab::sets});
    group("MY CARDS", {AppTab::collection, AppTab::watchlist, AppTab::alerts});
    // Takes the spare height, so the groups stay at the top and the button at the bottom.
    column->addStretch(1);
    auto* signIn = new QPushButton(QStringLiteral("SIGN IN TO SYNC"), side);
    signIn->setFont(Theme::display(13, FontWeight::bold));
    column->addWidget(signIn);
    return side;
}

}  // namespace

int main(int argc, char** argv) {
    // The font configuration is read beside the application object, as Tesmira reads it.
    MarrowbyFonts::readConfiguration();
    QApplication app(argc, argv);
    // Set up before any window exists, so that the first paint cannot come before the probe.
    launchProbe::installIfAsked(app);
    // Fonts need the application object, and must be registered before the widgets below ask Theme
    // for them. The style too is in place before the first widget is made, so none has to be
    // restyled.
    MarrowbyFonts::registerFonts();
    MarrowbyStyle::install(app);

    QMainWindow window;
    // The same size as the empty window's, so that a ratio between the two reflects the content
    // and not the area painted.
    window.resize(1280, 820);
    addMenus(window);
    addToolbar(window);
    auto* split = new QSplitter(&window);
    split->addWidget(sidebar());
    split->addWidget(new QWidget(split));
    // The sizes add up to the window's 1280. The splitter shares out what it really has in this
    // proportion, so the width of its handle does not upset them.
    split->setSizes({240, 1040});
    window.setCentralWidget(split);
    window.show();
    return QApplication::exec();
}
