// A window's undo and redo stacks for changes the model has already made. Unlike QUndoStack,
// registering runs nothing, and the registrations of one event-loop turn undo as one group.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace marrowby {

// GUI thread only.
class UndoManager final : public QObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject* parent = nullptr);

    // Outside undo/redo this opens a group (closed when control returns to the event loop) or
    // joins the open one, and clears the redo stack. While undoing it goes to the redo stack,
    // while redoing to the undo stack.
    void registerUndo(std::function<void()> action);
    // Names the open group, or the newest undo group when none is open.
    void setActionName(const QString& name);

    [[nodiscard]] bool canUndo() const { return !m_undoStack.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_redoStack.empty(); }
    [[nodiscard]] QString undoActionName() const;
    [[nodiscard]] QString redoActionName() const;

    // Closes an open group first, then runs the newest group's actions in reverse order.
    void undo();
    void redo();
    void removeAllActions();

signals:
    void changed();

private:
    struct Group {
        QString name;
        std::vector<std::function<void()>> actions;
    };
    enum class Mode { Idle, Undoing, Redoing };

    // Pops the newest group of `from`, runs it and pushes what it registered onto `to`.
    void replay(std::vector<Group>& from, std::vector<Group>& to, Mode mode);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    bool m_groupOpen = false;
    Mode m_mode = Mode::Idle;
    // What the actions register while undoing or redoing.
    Group m_replayed;
};

}  // namespace marrowby
