// The sheet a gated window shows while the running build is below the service's minimum: a
// window-modal dialog that neither Escape nor the close button dismisses.
#pragma once

#include "MarrowbyCore/Updates/ForcedUpdate.h"
#include "MarrowbyFeatures/Updates/ForcedUpdateChecker.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;

namespace marrowby {

class UrlOpener;

struct ForcedUpdateActions {
    UrlOpener* urls = nullptr;
    // Whether an updater can run a user-initiated check; false when empty.
    std::function<bool()> updaterAvailable;
    std::function<void()> checkForUpdates;
    // QCoreApplication::quit() when empty.
    std::function<void()> quit;
};

class ForcedUpdateSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    ForcedUpdateSheet(const UpdateRequirement& requirement, const ForcedUpdateBundle& bundle,
                      ForcedUpdateActions actions, QWidget* parent);

    // Ignored: only a lifted block ends the sheet.
    void reject() override {}
    // The one way out, for the gate.
    void end();

    [[nodiscard]] QPushButton* updateButton() const { return m_update; }
    [[nodiscard]] QPushButton* downloadButton() const { return m_download; }
    [[nodiscard]] QPushButton* quitButton() const { return m_quit; }
    [[nodiscard]] QString messageText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateNow();
    void openDownloadPage();

    ForcedUpdateBundle m_bundle;
    ForcedUpdateActions m_actions;
    QPushButton* m_update = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_quit = nullptr;
    QString m_message;
};

// Follows the checker for one window: shows the sheet while the block holds, ends it when the
// block lifts. A main window also reports each activation of the application.
class ForcedUpdateGate final : public QObject {
    Q_OBJECT
public:
    ForcedUpdateGate(ForcedUpdateChecker& checker, ForcedUpdateActions actions, QWidget* window,
                     bool mainWindow);

    [[nodiscard]] ForcedUpdateSheet* sheet() const { return m_sheet; }
    // What an activation of the application does; offscreen never sends one.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void follow();

    ForcedUpdateChecker& m_checker;
    ForcedUpdateActions m_actions;
    QWidget* m_window;
    QPointer<ForcedUpdateSheet> m_sheet;
};

}  // namespace marrowby
