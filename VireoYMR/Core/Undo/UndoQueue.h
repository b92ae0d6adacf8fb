#pragma once
// A linear history of undoable steps: commands before the position are done, those from it on
// undone. A new command destroys every undone one. No merging, no size limit.

#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <deque>

namespace Vireo {

class UndoCommand;

class VIREO_YMR_EXPORT UndoQueue
{
public:
    UndoQueue() = default;
    // Destroys every command (Clear).
    virtual ~UndoQueue();
    UndoQueue(const UndoQueue&) = delete;
    UndoQueue& operator=(const UndoQueue&) = delete;

    // Undoes the last done command; false when there is none.
    virtual bool Undo();
    // Redoes the first undone command; false when there is none.
    virtual bool Redo();
    virtual bool CanUndo() const;
    virtual bool CanRedo() const;
    // Takes ownership of the command (never push one twice; null is refused with false):
    // destroys the undone commands, appends it as done and, when execute is true, runs its Do
    // and returns the result. With execute false the caller has performed the step already and
    // the result means nothing.
    virtual bool Push(UndoCommand* command, bool execute);
    // Destroys every command, oldest first.
    virtual void Clear();

    size_t Count() const { return m_commands.size(); }
    size_t Position() const { return m_position; }

private:
    std::deque<UndoCommand*> m_commands;
    size_t m_position = 0;
};

} // namespace Vireo
