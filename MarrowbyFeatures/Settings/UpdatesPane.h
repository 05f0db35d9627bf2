// The settings window's Updates tab: the running version, and with an updater the automatic-check
// setting, a check button, the time of the last check and where updates come from.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace marrowby {

class Clock;
class UpdateController;

class UpdatesPane final : public QWidget {
    Q_OBJECT
public:
    struct Info {
        std::optional<std::string> version;  // the short version
        std::optional<std::string> build;
        QString siteDomain;
        std::string locale;  // ICU name for the last check's time
    };

    // Without a controller, or before its start, the pane says updates are off.
    UpdatesPane(UpdateController* controller, Info info, const Clock* clock,
                QWidget* parent = nullptr);

    // "1.4 (212)", with "?" for each missing value.
    [[nodiscard]] static QString versionText(const std::optional<std::string>& version,
                                             const std::optional<std::string>& build);

    [[nodiscard]] QLabel* versionLine() const { return m_version; }
    [[nodiscard]] QCheckBox* automaticToggle() const { return m_automatic; }
    [[nodiscard]] QPushButton* checkButton() const { return m_check; }
    [[nodiscard]] QLabel* lastChecked() const { return m_lastChecked; }
    [[nodiscard]] QLabel* note() const { return m_note; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The last check is read each time the pane is shown or a check ends.
    void refreshLastChecked();

    UpdateController* m_controller;
    Info m_info;
    const Clock* m_clock;
    QLabel* m_version = nullptr;
    QCheckBox* m_automatic = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_lastChecked = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace marrowby
