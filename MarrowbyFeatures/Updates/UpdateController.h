// The process's updater: owns the notifier when the build names a feed, runs the user's checks
// with a small progress window and says what they found.
#pragma once

#include "MarrowbyFeatures/Updates/UpdateNotifier.h"

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace marrowby {

class UrlOpener;

class UpdateController final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QString feed;                    // the build's feed entry; empty: no updater
        UpdateNotifier::Parts notifier;  // all but the feed
        UrlOpener* urls = nullptr;
        // One line of the program's log; stderr when empty.
        std::function<void(const QString&)> log;
    };

    explicit UpdateController(Parts parts, QObject* parent = nullptr);
    ~UpdateController() override;

    // The process's controller, made by the entry; null before (no updater).
    static UpdateController* shared();
    static void setShared(UpdateController* controller);

    // Creates and starts the notifier when the build names a feed; later calls do nothing.
    void start();
    // A user-initiated check; nothing without a notifier.
    void checkForUpdates();
    // Before a relaunch: ends the sheets of every top-level window. The notifier never relaunches,
    // so nothing calls it yet.
    void endSheetsBeforeRelaunch();

    // Set once by start() and never cleared.
    [[nodiscard]] UpdateNotifier* standard() const { return m_standard.get(); }
    [[nodiscard]] bool canCheckForUpdates() const { return m_standard != nullptr; }

    [[nodiscard]] QDialog* checkingWindow() const { return m_checking; }
    [[nodiscard]] QMessageBox* resultWindow() const { return m_result; }

signals:
    void standardChanged();

private:
    void present(const UpdateCheckResult& result);

    Parts m_parts;
    std::unique_ptr<UpdateNotifier> m_standard;
    QPointer<QDialog> m_checking;
    QPointer<QMessageBox> m_result;
};

}  // namespace marrowby
