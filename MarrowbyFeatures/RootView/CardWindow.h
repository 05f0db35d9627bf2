// A window of its own for one card: the card page (or "No card"), the window's own state so the
// Cards menu acts on the card shown, the toasts, the sign-in sheet and a menu bar.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <optional>

namespace marrowby {

class AppContext;
class LoginWallSheet;
class MarrowbyCommands;
class NavStack;
class UndoManager;
class WindowState;

class CardWindow final : public QMainWindow {
    Q_OBJECT
public:
    CardWindow(AppContext& context, std::optional<std::int64_t> cardId, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<std::int64_t>& cardId() const { return m_cardId; }
    [[nodiscard]] WindowState* windowState() const { return m_state; }
    [[nodiscard]] UndoManager* undoManager() const { return m_undo; }
    [[nodiscard]] MarrowbyCommands* commands() const { return m_commands; }
    [[nodiscard]] NavStack* stack() const { return m_stack; }
    [[nodiscard]] LoginWallSheet* loginWall() const { return m_wall; }

    static constexpr QSize defaultSize{980, 760};
    static constexpr QSize smallestSize{760, 560};

private:
    std::optional<std::int64_t> m_cardId;
    WindowState* m_state;
    UndoManager* m_undo;
    NavStack* m_stack = nullptr;
    MarrowbyCommands* m_commands;
    LoginWallSheet* m_wall;
};

}  // namespace marrowby
