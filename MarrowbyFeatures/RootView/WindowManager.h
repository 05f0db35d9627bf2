// Opens the process's windows: main windows, one card window per card id, the one settings
// window. Also keeps the application dark whatever the desktop's palette or theme says.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/SettingsWindow.h"

#include <cstdint>
#include <map>
#include <optional>

namespace marrowby {

class AppContext;
class RootView;
enum class FirstPage;

class WindowManager final : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(AppContext& context);
    ~WindowManager() override;

    // A new main window over the same model, shown and activated, with its page.
    RootView* newWindow();
    // The same, its page made when `firstPage` says.
    RootView* newWindow(FirstPage firstPage);
    // Raises and activates the card's open window, else opens one; without an id always a new
    // window showing "No card".
    CardWindow* openCard(std::optional<std::int64_t> cardId);
    // Raises and activates the settings window, else opens it.
    SettingsWindow* openSettings();

    [[nodiscard]] QList<RootView*> mainWindows() const;
    [[nodiscard]] CardWindow* cardWindow(std::int64_t cardId) const;
    [[nodiscard]] SettingsWindow* settingsWindow() const { return m_settings; }
    // The main or card window activated most recently; null when none is open.
    [[nodiscard]] QWidget* lastActivated() const;
    // Main and card windows in the order they were made.
    [[nodiscard]] QList<QWidget*> pageWindows() const;
    // Brings the most recently active main window forward, else opens one.
    void bringMainWindowForward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppContext& m_context;
    QList<QPointer<RootView>> m_main;
    std::map<std::int64_t, QPointer<CardWindow>> m_cards;
    QPointer<SettingsWindow> m_settings;
    QList<QPointer<QWidget>> m_made;       // main and card windows, in the order they were made
    QList<QPointer<QWidget>> m_activated;  // the most recently activated first
    bool m_restoring = false;
};

}  // namespace marrowby
