#pragma once
// The repository of a model database: the git repository of the model's files folder, whose
// "exploded" folder holds the database in serialised form (ExplodedLayout.h), kept in step with
// the SQLite file:
//
// - Commit serialises what changed in the database since the last commit (the change journal
//   names the rows; ChangeJournal.h) and commits it with every other change of the files folder.
//   True also when nothing changed.
// - SwitchBranch commits pending changes first, lets git change the work tree, then writes the
//   rows and layouts that the branch changed into the database (ExplodedApplier.h). When the
//   database cannot take them, git is set back and the call fails.
// - Merge commits pending changes first and merges from git's objects alone (no work tree); a
//   conflict fails and changes nothing. The database takes the merged rows and records the merge
//   commit in one transaction, and only then do the branch and the work tree move to it.
// - The database records the commit (and branch) it reflects. When the process stopped between
//   git's step and the database's, the next call brings them into step: a branch behind the
//   database's commit moves forward to it, a database behind the branch takes the rows that
//   changed since. Where neither contains the other, or local changes would be overwritten, every
//   call fails with the reason and nothing is committed (a commit then would record the
//   difference as changes: rows the database lacks would be committed as deleted).
// - The repository is made on first use (git init and a first commit of the whole database).
//
// The database file must exist. The object opens its own short-lived connections for each call
// and never uses the caller's, so it may be used on a worker thread while the caller's
// connection stays idle. After a switch or merge, changed is called (on the calling thread) so the
// owner can re-read the schema.

#include "YMR_Git/DatabaseExploder.h"
#include "YMR_Git/ExplodedApplier.h"
#include "YMR_Git/GitFiles.h"
#include "YMR_Git/GitRepo.h"
#include "YMR_Git/GitRepoUndo.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kvo {

class DbVersions : public GitRepo, public GitRepoUndo
{
public:
    struct TreeCache;
    struct CommitNotes;

    struct Hooks
    {
        // Records a named undo step (CommitUndoOp); unset: steps are not recorded and succeed.
        std::function<bool(const char* name)> recordUndoStep;
        // Told after the database was changed from the repository.
        std::function<void(const DiffStat& diff)> changed;
    };

    // databasePath: the SQLite file; filesFolder: the repository's work tree. localTables: tables
    // whose rows never enter the repository (their layout does).
    DbVersions(const std::wstring& databasePath, const std::wstring& filesFolder,
               std::set<std::string> localTables, Hooks hooks);
    ~DbVersions() override;

    const std::wstring& DatabasePath() const { return m_database; }
    // Makes sure that the database's changes are journaled from now on (no git involved).
    bool Watch();
    // True when the database holds changes that the repository does not (or cannot tell).
    bool IsDirty();

    bool Commit(const wchar_t* message) override;
    bool SwitchBranch(const wchar_t* name, DiffStat* diff) override;
    bool Merge(const wchar_t* branch, DiffStat* diff) override;

    bool CommitUndoOp(const char* name) override;
    bool FlushUndoStack() override;
    bool SwitchVersion(const wchar_t* name, DiffStat* diff) override;

    // Records that the work tree filesFolder holds beside the rows exactly the files of commit,
    // with the index a checkout of it wrote, so that the first commit there asks git nothing about
    // them, as the one after a commit of this class does. The caller vouches for it (a new clone
    // just checked out, nothing else in it but what git excludes); the record holds only while
    // HEAD, the index and the files stay as they are, and is not written when a file changed
    // within the file system's time step.
    static void RecordCheckout(const std::wstring& filesFolder, const QString& commit);

    // For tests: called with the name of each step boundary of a commit ("commit:objects" after
    // git's objects are written, "commit:database" after the database recorded the commit,
    // "commit:index" after the index took it, "commit:branch" after the branch moved to it), a
    // merge ("merge:objects", "merge:database"), a switch ("switch:git") and a fetch ("fetch:moved"
    // after the remote-tracking branches moved, before their check), so that a test can
    // stop the process there. Process-wide; null removes it.
    static void SetStepHook(std::function<void(const char* step)> hook);

protected:
    bool ensureRepository() override;
    void headMoved(const QString& from, const QString& to) override;
    // HEAD's state, without a git run when it is where this object's last commit, merge or empty
    // commit left it.
    HeadState knownHead() override;

private:
    // Writes the database changes from one commit to another into the database and records "to"
    // on branch; keepLocal: fail rather than overwrite uncommitted rows; onlyRows: whether the
    // commits differ in the rows' folder only (see ExplodedApplier::Apply).
    bool apply(const QString& from, const QString& to, const QString& branch, DiffStat* diff,
               bool keepLocal = false, bool* onlyRows = nullptr,
               ExplodedApplier::RowsTrees* rowsTrees = nullptr);
    // After the database took a merge: HEAD's branch moves from before to merged, a descendant.
    // Where the commits differ in the rows' folder only (rowsTrees: that folder's
    // trees), the index's entry of that folder and then the branch are moved by us, as git's
    // fast-forward would leave them (the work tree holds no row); otherwise git's fast-forward.
    bool fastForwardTo(const QString& branch, const QString& before, const QString& merged,
                       const ExplodedApplier::RowsTrees* rowsTrees);
    // Commits the database's changes on top of state (HEAD as the caller read it), which it
    // updates.
    bool commitDatabase(const QString& message, HeadState& state);
    // After HEAD moved from before to after, which differ in the rows' folder only: the flow's
    // clean mark of the files beside the rows carried over when the files did not change.
    void keepCleanAcrossRows(const QString& before, const QString& after);
    // Makes the commit of the changed rows and the other changed files of the work tree on head
    // (HEAD stays); commit is head when nothing changed. tree: head's tree (empty: asked), then the
    // commit's.
    // notes: what the commit learnt on the way, for the steps after it.
    bool writeCommit(const QString& head, const std::vector<DatabaseExploder::Change>& rows,
                     const QString& message, QString& commit, QString& tree, CommitNotes& notes);
    // The index takes commit (made on HEAD by writeCommit): the rows' folder entry is set by us
    // where the index has the form we write, by "git read-tree" otherwise.
    bool updateIndex(const QString& commit, const CommitNotes& notes);
    // writeCommit on no commit: every file is new. staged: git's listing of the other files.
    bool writeFirstCommit(const std::vector<DatabaseExploder::Change>& rows, const QByteArray& staged,
                          const QString& message, QString& commit, QString& tree);
    // The folder of the repository's packs (asked once).
    QString packFolder();
    // Brings database and repository into step after a stop between their steps; false (nothing
    // changed) where that cannot be done without losing rows.
    bool reconcile(HeadState& state);

    std::wstring m_database;
    std::set<std::string> m_localTables;
    Hooks m_hooks;
    bool m_starting = false;
    bool m_ready = false;
    // ensureRepository made the first commit in this call.
    bool m_madeFirstCommit = false;
    QString m_packFolder;
    HeadState m_head;
    std::unique_ptr<TreeCache> m_trees;
    // The tables as the last commit found them.
    DatabaseExploder::Schema m_schema;
};

} // namespace kvo
