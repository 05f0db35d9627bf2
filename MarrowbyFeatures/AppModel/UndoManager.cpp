/*
 * Keeps two stacks of action groups and moves work between them by running it. Actions register
 * their own inverses while they run; m_mode diverts these into m_replayed, which replay() then
 * pushes onto the opposite stack. Outside a replay, registrations gather in the newest undo group
 * until the event loop closes it.
 */
#include "MarrowbyFeatures/AppModel/UndoManager.h"

#include <QMetaObject>

#include <utility>

namespace marrowby {

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

void UndoManager::registerUndo(std::function<void()> action) {
    if (!action) return;
    if (m_mode != Mode::Idle) {
        m_replayed.actions.push_back(std::move(action));
        return;
    }
    const bool opening = !m_groupOpen;
    if (opening) {
        m_undoStack.push_back({});
        m_groupOpen = true;
        // Closed once control is back in the event loop: one turn's registrations undo together.
        QMetaObject::invokeMethod(
            this, [this] { m_groupOpen = false; }, Qt::QueuedConnection);
    }
    m_undoStack.back().actions.push_back(std::move(action));
    const bool hadRedo = !m_redoStack.empty();
    m_redoStack.clear();
    // Joining an open group with no redo to clear leaves canUndo() and canRedo() as they were, so
    // no signal is sent.
    if (opening || hadRedo) emit changed();
}

void UndoManager::setActionName(const QString& name) {
    if (m_mode != Mode::Idle) {
        // Replaces the name that replay() copied from the group being run.
        m_replayed.name = name;
        return;
    }
    if (m_undoStack.empty()) return;
    m_undoStack.back().name = name;
    emit changed();
}

QString UndoManager::undoActionName() const {
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString UndoManager::redoActionName() const {
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

void UndoManager::undo() {
    if (m_mode != Mode::Idle) return;
    replay(m_undoStack, m_redoStack, Mode::Undoing);
}

void UndoManager::redo() {
    if (m_mode != Mode::Idle) return;
    replay(m_redoStack, m_undoStack, Mode::Redoing);
}

void UndoManager::removeAllActions() {
    m_undoStack.clear();
    m_redoStack.clear();
    // A group left open would make the next registerUndo() call back() on an empty stack.
    m_groupOpen = false;
    emit changed();
}

void UndoManager::replay(std::vector<Group>& from, std::vector<Group>& to, Mode mode) {
    // A group still open is complete from here on: undo takes it whole.
    m_groupOpen = false;
    if (from.empty()) return;
    // Moved out before running, so the actions can change the stacks without touching the group
    // being iterated.
    Group group = std::move(from.back());
    from.pop_back();
    m_mode = mode;
    m_replayed = Group{group.name, {}};
    // Registered as A, B, the group runs B, then A. Their inverses are recorded in that order, so
    // the opposite replay handles A's before B's.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) (*it)();
    m_mode = Mode::Idle;
    // An undo whose actions register nothing leaves nothing to redo.
    if (!m_replayed.actions.empty()) to.push_back(std::move(m_replayed));
    m_replayed = {};
    emit changed();
}

}  // namespace marrowby
