// The environment of every window and page of the process: the model, the image loader, the
// URL opener, the window manager, the scheduler of the shell's delays and the page builders.
#pragma once

#include "MarrowbyFeatures/RootView/LaunchOptions.h"
#include "MarrowbyFeatures/RootView/NavStack.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace marrowby {

class AppContext;
class AppModel;
class ImageLoader;
class Scheduler;
class UndoManager;
class UrlOpener;
class WindowManager;
class WindowState;

// What a page is built with. The window state and undo manager are null outside a page window.
struct PageEnv {
    AppContext* context = nullptr;
    WindowState* window = nullptr;
    UndoManager* undo = nullptr;
};

// The builders of the pages. Each page's issue replaces its placeholder here.
struct PageFactory {
    // The root page of a tab's stack; `query` is the Explore page's starting search text.
    std::function<NavPage*(const PageEnv&, AppTab tab, const QString& query)> root;
    std::function<NavPage*(const PageEnv&, const CardRoute&)> card;
    std::function<NavPage*(const PageEnv&, const SetRoute&)> set;
};

class AppContext final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppModel* model = nullptr;
        ImageLoader* images = nullptr;
        UrlOpener* urls = nullptr;
        Scheduler* scheduler = nullptr;
        LaunchOptions launch;
        PageFactory pages;                       // placeholders when empty
        std::function<QWidget*()> updatesTab;    // an empty page when empty
        std::function<QWidget*()> accountTab;    // the account settings when empty
        std::function<bool()> updaterAvailable;  // false when empty
        std::function<void()> checkForUpdates;   // the user's check; nothing when empty
        // Attached to every main and card window as it opens, never to the settings window.
        std::function<void(QWidget* window, bool mainWindow)> gate;
    };

    explicit AppContext(Parts parts, QObject* parent = nullptr);
    ~AppContext() override;

    [[nodiscard]] AppModel* model() const { return m_parts.model; }
    [[nodiscard]] ImageLoader* images() const { return m_parts.images; }
    [[nodiscard]] UrlOpener* urls() const { return m_parts.urls; }
    [[nodiscard]] Scheduler* scheduler() const { return m_parts.scheduler; }
    [[nodiscard]] WindowManager* windows() const { return m_windows; }
    [[nodiscard]] const PageFactory& pages() const { return m_parts.pages; }
    [[nodiscard]] const std::function<QWidget*()>& updatesTab() const { return m_parts.updatesTab; }
    [[nodiscard]] const std::function<QWidget*()>& accountTab() const { return m_parts.accountTab; }
    [[nodiscard]] bool updaterAvailable() const;
    void checkForUpdates() const;
    [[nodiscard]] const LaunchOptions& launch() const { return m_parts.launch; }
    [[nodiscard]] const std::function<void(QWidget*, bool)>& gate() const { return m_parts.gate; }

    // The model's launch route, else the one of the arguments.
    [[nodiscard]] std::optional<LaunchRoute> launchRoute() const;
    // The cards a new main window walks through; emptied when a sign-in wall appears.
    [[nodiscard]] const std::vector<std::int64_t>& autoBrowse() const { return m_autoBrowse; }

signals:
    void updaterAvailableChanged();

private:
    Parts m_parts;
    WindowManager* m_windows;
    std::vector<std::int64_t> m_autoBrowse;
};

}  // namespace marrowby
