// The one settings window: the settings view at its fixed size under the window's menu bar.
#pragma once

#include <QMainWindow>

namespace marrowby {

class AppContext;
class MarrowbyCommands;

class SettingsWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] MarrowbyCommands* commands() const { return m_commands; }

    static constexpr QSize contentSize{600, 620};

private:
    MarrowbyCommands* m_commands;
};

}  // namespace marrowby
