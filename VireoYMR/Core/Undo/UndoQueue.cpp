/*
 * Keeps done and undone commands in one deque, split at m_position: undo and redo only move the
 * split, while a push first destroys what lies behind it.
 */
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include "VireoYMR/Core/Undo/UndoCommand.h"

namespace Vireo {

UndoQueue::~UndoQueue()
{
    Clear();
}

bool UndoQueue::Undo()
{
    if (m_position == 0) {
        return false;
    }
    --m_position;
    UndoCommand* command = m_commands[m_position];
    command->Undo();
    command->m_undone = true;
    return true;
}

bool UndoQueue::Redo()
{
    if (m_position >= m_commands.size()) {
        return false;
    }
    UndoCommand* command = m_commands[m_position];
    command->Redo();
    command->m_undone = false;
    ++m_position;
    return true;
}

bool UndoQueue::CanUndo() const
{
    return m_position > 0;
}

bool UndoQueue::CanRedo() const
{
    return m_position < m_commands.size();
}

bool UndoQueue::Push(UndoCommand* command, bool execute)
{
    if (!command) {
        return false;
    }
    // With five commands and position 3, this destroys the fourth and then the fifth, erasing at
    // index 3 both times.
    while (m_commands.size() > m_position) {
        // Removed from the queue before it is destroyed, so a destructor that looks at the queue
        // never finds itself there.
        UndoCommand* undone = m_commands[m_position];
        m_commands.erase(m_commands.begin() + std::ptrdiff_t(m_position));
        delete undone;
    }
    m_commands.push_back(command);
    m_position = m_commands.size();
    // The command is already queued as done here, and stays so when Do returns false.
    return execute ? command->Do() : false;
}

void UndoQueue::Clear()
{
    // Swapped out first, so that a destructor which looks at the queue finds it empty.
    std::deque<UndoCommand*> commands;
    commands.swap(m_commands);
    m_position = 0;
    for (UndoCommand* command : commands) {
        delete command;
    }
}

} // namespace Vireo
