#pragma once
// The version history of an open model database as its undo machinery sees it: named undo steps,
// versions (commits) made from the pending steps, and switching the open database to another
// version (branch).

namespace kvo {

class DiffStat;

class GitRepoUndo
{
public:
    virtual ~GitRepoUndo() = default;
    // Records a named undo step of the pending changes; false when it could not be stored.
    virtual bool CommitUndoOp(const char* name) = 0;
    // Makes the pending changes a version (a commit); true also when nothing is pending.
    virtual bool FlushUndoStack() = 0;
    // Makes the named branch the open database's version; pending changes are committed to the
    // branch they belong to first. diff, when not null, receives what changed in the database.
    virtual bool SwitchVersion(const wchar_t* name, DiffStat* diff) = 0;
};

} // namespace kvo
