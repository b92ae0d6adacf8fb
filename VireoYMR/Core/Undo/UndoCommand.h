#pragma once
// One undoable step. The queue that holds a command owns it and destroys it through this
// destructor, which is where a command frees what it owns at that moment.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class UndoQueue;

class VIREO_YMR_EXPORT UndoCommand
{
public:
    UndoCommand() = default;
    virtual ~UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;

    // Performs the step; the result is passed on by UndoQueue::Push.
    virtual bool Do() = 0;
    // Performs the step again; Do by default.
    virtual bool Redo() { return Do(); }
    // Reverses the step.
    virtual void Undo() = 0;

    // True after the queue undid the command, false after it (re)did it.
    bool IsUndone() const { return m_undone; }

private:
    friend class UndoQueue;
    bool m_undone = false;
};

} // namespace Vireo
