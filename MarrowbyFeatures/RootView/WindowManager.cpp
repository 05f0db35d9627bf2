/*
 * Creates, finds and raises the windows, and watches the whole application's events to know which
 * one was used last. The lists hold guarded pointers that turn null when a window is deleted, so
 * the readers skip nulls. m_made keeps the order of creation and m_activated the order of use, and
 * neither takes in the settings window. The same event filter puts the application's own palette
 * back when something else replaces it.
 */
#include "MarrowbyFeatures/RootView/WindowManager.h"

#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/RootView.h"
#include "MarrowbyFeatures/RootView/SettingsWindow.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QEvent>

#include <utility>

namespace marrowby {

namespace {

void bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

WindowManager::WindowManager(AppContext& context) : m_context(context) {
    // Installed on the application, the filter sees the events of all its objects, so windows need
    // no registration. Without an application object there is nothing to watch.
    if (qApp) qApp->installEventFilter(this);
}

WindowManager::~WindowManager() {
    // Taken out first: a closing card window erases itself from the map.
    const auto main = std::exchange(m_main, {});
    const auto cards = std::exchange(m_cards, {});
    // A window that is already gone reads as null here, and deleting null does nothing.
    for (const auto& window : main) delete window.data();
    for (const auto& [id, window] : cards) delete window.data();
    delete m_settings.data();
}

RootView* WindowManager::newWindow() {
    return newWindow(FirstPage::withWindow);
}

RootView* WindowManager::newWindow(FirstPage firstPage) {
    auto* window = new RootView(m_context, m_context.launchRoute(), firstPage);
    // Drops the entries of main windows deleted since the last one was opened.
    m_main.removeAll(nullptr);
    m_main.append(window);
    m_made.append(window);
    bringForward(window);
    // After showing, so the sheet opens over a visible window.
    if (m_context.gate()) m_context.gate()(window, true);
    return window;
}

// An open window for the id is only raised and does not go through the gate again. A window
// without an id is not put in the map, so a later call cannot find it.
CardWindow* WindowManager::openCard(std::optional<std::int64_t> cardId) {
    if (cardId) {
        if (CardWindow* open = cardWindow(*cardId)) {
            bringForward(open);
            return open;
        }
    }
    auto* window = new CardWindow(m_context, cardId);
    if (cardId) {
        m_cards[*cardId] = window;
        // Frees the id when its window is destroyed, so the next openCard() makes a new one.
        connect(window, &QObject::destroyed, this, [this, id = *cardId] { m_cards.erase(id); });
    }
    m_made.append(window);
    bringForward(window);
    if (m_context.gate()) m_context.gate()(window, false);
    return window;
}

SettingsWindow* WindowManager::openSettings() {
    // The pointer is null before the first use and again once the window has been deleted; both
    // cases make a new one.
    if (!m_settings) m_settings = new SettingsWindow(m_context);
    bringForward(m_settings);
    return m_settings;
}

QList<RootView*> WindowManager::mainWindows() const {
    QList<RootView*> windows;
    for (const auto& window : m_main) {
        if (window) windows.append(window);
    }
    return windows;
}

CardWindow* WindowManager::cardWindow(std::int64_t cardId) const {
    auto found = m_cards.find(cardId);
    return found == m_cards.end() ? nullptr : found->second.data();
}

QList<QWidget*> WindowManager::pageWindows() const {
    QList<QWidget*> windows;
    for (const auto& window : m_made) {
        if (window) windows.append(window);
    }
    return windows;
}

QWidget* WindowManager::lastActivated() const {
    for (const auto& window : m_activated) {
        if (window) return window;
    }
    return nullptr;
}

void WindowManager::bringMainWindowForward() {
    // Card windows in the list are passed over: with a card window first, then main window B, then
    // A, B comes forward. If no main window was ever activated, the one made last is taken.
    for (const auto& window : m_activated) {
        if (auto* main = qobject_cast<RootView*>(window.data())) {
            bringForward(main);
            return;
        }
    }
    const QList<RootView*> windows = mainWindows();
    if (windows.isEmpty()) {
        newWindow();
    } else {
        bringForward(windows.last());
    }
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        auto* window = qobject_cast<QWidget*>(watched);
        // Qt passes WindowActivate on to a window's child widgets too, so only top-level main and
        // card windows are let through.
        if (window && window->isWindow() &&
            (qobject_cast<RootView*>(window) || qobject_cast<CardWindow*>(window))) {
            m_activated.removeAll(nullptr);
            // Moves the window to the front without a second entry: A, B becomes B, A when B is
            // activated.
            m_activated.removeAll(window);
            m_activated.prepend(window);
        }
    }
    // The desktop's scheme is never read: any palette or theme change puts ours back.
    const auto type = event->type();
    if (!m_restoring && (type == QEvent::ApplicationPaletteChange || type == QEvent::ThemeChange) &&
        QApplication::palette() != MarrowbyStyle::palette()) {
        // Setting the palette can raise the same events again; the flag keeps the filter from
        // entering this branch a second time.
        m_restoring = true;
        QApplication::setPalette(MarrowbyStyle::palette());
        m_restoring = false;
    }
    // The base class returns false, so the filter only observes and the event still reaches its
    // receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace marrowby
