#pragma once
// A git repository of a model (its work tree is the model's files folder), driven through the git
// program (GitProcess). Names of branches, proposals, remotes and tags are checked (RefName) and
// refused when git could misread them; a refused name is a failure like any other.
//
// Results: the calls returning int give 0 on success and a non-zero value on failure; the calls
// returning bool give true on success. After a failure LastError() says why (also logged). No call
// throws.
//
// The virtual Commit, SwitchBranch and Merge work on the files of the work tree; a model
// database's repository (DbVersions) extends them to keep the database and its serialised form in
// step.
//
// Thread-safety: one object is used by one thread at a time; two objects on one folder must not
// run git commands at the same time (git's own lock files make the second fail).

#include "YMR_Git/GitFiles.h"
#include "YMR_Git/GitIdentity.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/GitQueryCache.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvo {

class DiffStat;
class IDiffReadCallback;
namespace quickfetch {
struct Job;
}

// A commit id: 40 hex digits and a terminating zero.
typedef char GitCommitId[41];

class GitRepo
{
public:
    // The repository whose work tree is path. With mustExist, a folder that is no repository gives
    // an object that is not valid (every git call fails); without, Init or Clone can make one.
    GitRepo(const std::wstring& path, bool mustExist);
    virtual ~GitRepo();
    GitRepo(const GitRepo&) = delete;
    GitRepo& operator=(const GitRepo&) = delete;

    // While a scope lives, the repository is its flow's alone: answers of git's read-only queries
    // are kept until a command that may change them runs, and a commit finds files unchanged since
    // git last found nothing to commit without asking git again (GitQueryCache.h). Scopes nest;
    // the last one to end forgets everything. The repository must outlive the scope.
    class FlowScope
    {
    public:
        explicit FlowScope(GitRepo* repository);
        ~FlowScope();
        FlowScope(const FlowScope&) = delete;
        FlowScope& operator=(const FlowScope&) = delete;

    private:
        GitRepo* m_repository;
    };

    // True when a repository exists at the path.
    bool IsValid() const;
    const std::wstring& Path() const { return m_path; }
    const QString& LastError() const { return m_error; }

    // Makes an empty repository at the path (branch "master") and applies Config.
    int Init();
    // Clones url into the path (missing or an empty folder), with the remote "origin"; branch, when
    // not null, is checked out instead of the remote's default. Applies Config. arrived, when given,
    // is called on the calling thread as soon as the objects are there, with the commit that HEAD
    // will name (not called when there is none), before the trees are checked and anything is
    // checked out: work that only reads objects may start then; it must count as failed with the
    // clone, which may still fail afterwards (and remove what arrived).
    int Clone(const wchar_t* url, const wchar_t* branch,
              const std::function<void(const std::string& commit)>& arrived = nullptr);
    // The local settings of a model repository: no rename detection (two rows with similar lines
    // are not the same row), the resource folders that live outside git ("Unversioned/" and the
    // terrain textures) excluded.
    int Config();

    // All local branch names and the current branch (also when it has no commit yet).
    bool ListBranches(std::vector<std::wstring>& branches, std::wstring& current);
    // Remote-tracking branches as "<remote>/<branch>" (the remotes' HEAD left out).
    int ListRemoteBranches(std::vector<std::wstring>& branches);
    // For every remote-tracking "origin/x" without a local branch x in local: a local branch x
    // tracking it. Remote branches whose names are not valid are left out (and make the result
    // non-zero); so are, with a log line, those whose local branch git would read as another ref
    // ("origin/master" would hide the remote-tracking one, "heads/master" is master, "tags/v1" a
    // tag, "ORIG_HEAD" a file of git's own).
    int CreateLocalTrackingBranches(const std::vector<std::wstring>& local,
                                    const std::vector<std::wstring>& remote);
    // Branches x whose "origin/x" (as of the last fetch) holds commits that local x lacks, also
    // those without a local x; and local branches x with commits that "origin/x" lacks, also those
    // never pushed. Names without the remote. Non-zero when git failed (names then incomplete).
    int ListRemoteBranchesWithPendingChanges(std::vector<std::wstring>& branches);
    int ListLocalBranchesWithPendingChanges(std::vector<std::wstring>& branches);
    // Branches x whose head on the remote "origin", asked now over the network, is not in the
    // history of local x (also those without a local x): what another user sent since the last
    // fetch. Names without the remote; names that are not valid branch names are left out.
    // Non-zero when the remote could not be asked or answered something else than branches.
    int ListBranchesAheadOnRemote(std::vector<std::wstring>& branches);
    // A new branch at the current commit; made current when switchTo.
    virtual bool CreateBranch(const wchar_t* name, bool switchTo);
    // Removes a branch that is not current.
    bool DeleteBranch(const wchar_t* name);

    // Commits every change of the work tree with the message; true also when nothing changed.
    virtual bool Commit(const wchar_t* message);
    // Makes the branch current; diff, when given, receives what changed.
    virtual bool SwitchBranch(const wchar_t* name, DiffStat* diff);
    // Merges a branch (local, or "<remote>/<branch>") into the current one. A conflict leaves
    // both sides as they were (the merge is undone) and fails. diff, when given, receives what
    // the merge changed.
    virtual bool Merge(const wchar_t* branch, DiffStat* diff);

    // A commit without changes on the current branch. author is "Name <mail>", also in double
    // quotes; null or empty: the repository's default identity. message null or empty: "Empty
    // commit". An author text that names no one fails.
    int EmptyCommit(const wchar_t* author, const wchar_t* message);
    int LastCommitId(GitCommitId& id);
    // An annotated tag at the current commit.
    int Tag(const wchar_t* name, const wchar_t* message);

    bool HasOrigin();
    int AddRemote(const wchar_t* url, const wchar_t* name);
    int RemoveRemote(const wchar_t* name);
    // "git remote" lines; verbose: "<name>\t<url> (fetch)" and "(push)".
    int ListRemotes(std::vector<std::wstring>& lines, bool verbose);
    // Fetches from remote (null: "origin") with its default refspecs, or with refspec when not
    // null; updated receives the remote branches that are new or moved (names without the remote).
    // Remote branches that were deleted there are deleted here too.
    int Fetch(const wchar_t* remote, const wchar_t* refspec, std::vector<std::wstring>& updated);
    // Starts the transfer of Fetch(remote, null, ...) on a thread of its own, so that a commit can
    // run meanwhile (a fetch adds objects and moves remote-tracking branches only); the next Fetch
    // of that remote without a refspec finishes it (a second BeginFetch of it leaves it running).
    // Any other Fetch, and the end of the outermost flow scope, waits for it and drops its answer.
    void BeginFetch(const wchar_t* remote);
    // Pushes the branch (to the branch of the same name) with the annotated tags on its history to
    // remote (null: "origin").
    bool PushWithTag(const wchar_t* remote, const wchar_t* branch);

    // A push of a branch that needs no git run: what the remote lacks is the empty commit
    // EmptyCommit wrote last (without git) with the tag Tag wrote on it (without git), or the
    // commit of rows a commit wrote last into a pack of its own (see keepPushableCommit), or the
    // empty commit on that one; all of it on the remote-tracking branch's tip as the last fetch
    // saw it. The caller sends it to "origin" over git's smart HTTP protocol and checks what the
    // remote has first (the branch still at old, the tag and every other local tag as they should
    // be).
    struct QuickPush
    {
        // "origin"'s push address (https) and the Authorization header git's first request sends.
        QString url;
        QByteArray authorization;
        QByteArray branchRef;
        QByteArray old;
        QByteArray commit;
        // Empty when no tag goes with the branch.
        QByteArray tagRef;
        QByteArray tag;
        // Every tag ref of the repository: a push with its tags sends those the remote lacks.
        QSet<QByteArray> localTags;
        // A pack of every object the remote lacks.
        QByteArray pack;
    };
    // Fills push when the branch's push can go so; false: git's push is needed.
    bool PrepareQuickPush(const wchar_t* branch, QuickPush& push);
    // After the remote took the push: the remote-tracking branch moves, as git's push moves it.
    bool QuickPushDone(const QuickPush& push);

    // The differences from one branch (or commit) to another, limited to path (relative to the
    // repository; null or empty: everything), told to callback (see DiffCallbacks.h).
    int DiffBranches(const wchar_t* from, const wchar_t* to, const wchar_t* path,
                     IDiffReadCallback* callback);

    // Date of the newest commit of a branch as "yyyy-MM-dd HH:mm:ss" (UTC); empty when none.
    std::wstring GetLastModifiedDate(const wchar_t* branch);
    // Date of the newest commit of a branch that the remote "origin" has too; empty when none.
    std::wstring GetLastSyncedDate(const wchar_t* branch);

protected:
    GitResult run(const QStringList& args, const QByteArray& input = QByteArray(),
                  const QProcessEnvironment& env = QProcessEnvironment(), bool quiet = false);
    // Keeps the reason of a failure; returns false (or use the int form).
    bool fail(const QString& why);
    int failCode(const QString& why);
    QString workTree() const { return m_qpath; }
    // The commit id of a revision; empty when there is none.
    QString resolve(const QString& revision);
    QString currentBranch();
    // HEAD's commit and tree (empty before the first commit) and its branch (empty when
    // detached), read in one git run.
    struct HeadState
    {
        QString commit;
        QString tree;
        QString branch;
    };
    HeadState headState();
    // HEAD's state as headState gives it; a subclass that follows HEAD's moves may answer without
    // git.
    virtual HeadState knownHead() { return headState(); }
    int pendingBranches(std::vector<std::wstring>& branches, bool local);
    // The identity of commits that name no author: git's configured one, or one made from the
    // system user.
    const GitIdentity& defaultIdentity();
    // git's folder when it is the work tree's ".git" folder (empty otherwise: everything is left
    // to git), and the settings that say how its files are written.
    QString gitFolder();
    const GitFileSettings& fileSettings();
    // The branch HEAD names moves from one commit to the next: by us through git's lock files
    // where the repository has the plain form, by "git update-ref" otherwise.
    bool moveBranch(const QString& branch, const QString& from, const QString& to, const QString& message);
    // "Name <mail>" of the reflog lines git writes: the committer's variables first, then the
    // identity.
    std::string reflogPerson();
    // A commit that moved HEAD without changing any file (empty commits); DbVersions follows it.
    virtual void headMoved(const QString& from, const QString& to);
    // Makes a commit of tree with the parent (none when empty) and moves HEAD to it.
    bool commitTree(const QString& tree, const QString& parent, const QString& message,
                    const GitIdentity& who, QString* commit = nullptr);
    // Makes a commit of tree with the parents (empty ones left out); HEAD stays.
    bool makeCommit(const QString& tree, const QStringList& parents, const QString& message,
                    const GitIdentity& who, QString& commit);
    // Moves HEAD (its branch) from one commit to another, only when it is still at "from"; the
    // reflog names the commit as git's own commit does, by its message's subject.
    bool moveHead(const QString& from, const QString& to, const QString& message);
    // Whether commit a is an ancestor of (or equal to) commit b; false when git failed.
    bool isAncestor(const QString& a, const QString& b, bool& result);
    // Makes sure a repository is there (a database's repository makes itself on first use).
    virtual bool ensureRepository();
    // The top-level folders that the sparse checkout keeps in the work tree (every one but the
    // serialised rows); none when it is not in the cone form this layer writes.
    std::optional<QStringList> sparseFolders() const;
    // After a command that brought objects (fetch, merge): git's maintenance when git's own rule
    // says it is due (loose objects over gc.auto, packs over gc.autoPackLimit), so that a model
    // used for long still gets packed. git's commands run with their automatic maintenance off
    // (GitProcess); this one runs without the credentials of the flow's network commands.
    void maintainWhenDue();
    // The listing of local and remote-tracking branches the flow keeps, if any; after a command
    // that moved only the branch from one commit to another (a fast-forward), keepRefListing keeps
    // it again with the branch's new commit.
    std::optional<QByteArray> keptRefListing() const;
    void keepRefListing(const QByteArray& listing, const QString& branch, const QString& from,
                        const QString& to);
    // The commit the kept listing of branches names for name (a remote-tracking branch, else a
    // local one, as branchRef takes them); empty when no listing is kept or it has no such branch.
    QString listedCommit(const QString& name) const;
    // The full name of the branch name names: the remote-tracking one, else the local one. Never a
    // tag of that name, which git's own lookup takes first and no fetch checks, nor a local branch
    // another member's remote branch "<remote>/<name>" made; empty when there is no such branch
    // (or git cannot list them).
    QString branchRef(const QString& name);
    // The checkout that makes the branch name current: of the local one, else of a new local
    // branch that tracks "origin/<name>" (unless git would read that one as another ref). False,
    // with the reason, when there is neither: git's own lookup would take a tag of that name and
    // leave HEAD on no branch.
    bool branchCheckout(const QString& name, QStringList& args);
    // True when git's short name of a local branch of the name would be read as another ref
    // first: the name begins with a remote's name and "/" (a local "origin/master" would hide the
    // remote-tracking one), with "refs/", "heads/", "tags/" or "remotes/" ("heads/master" is
    // master), or is a file of git's own ("ORIG_HEAD", "FETCH_HEAD"). Also when the remotes
    // cannot be listed and the name has a slash.
    bool readAsAnotherRef(const QString& name);
    // A question of git's asked on a thread of its own while the flow asks others (no input, no
    // extra environment); none when the flow knows the answer or no thread starts. joinAside
    // takes the answer as run would have given it, and keeps it as run keeps its answers.
    std::future<GitResult> runAside(const QStringList& args) const;
    GitResult joinAside(const QStringList& args, std::future<GitResult>& aside);
    // After a quick fetch that left the remote's tracking branches (full names) as tracking: the
    // listing kept before it, with those branches in place of the remote's (prefix) it listed.
    void learnFetchedListing(const QByteArray& listing, const QString& prefix,
                             const QMap<QByteArray, QByteArray>& tracking);
    // HEAD is on state.branch at state.commit, whose tree is state.tree (moved without a query
    // of git's): the flow's next questions about HEAD need no git run.
    void learnHead(const HeadState& state);
    // What the current flow has learnt of the repository.
    GitQueryCache& queries() { return m_queries; }
    // commit, made on branch from parent, brings no object the parent lacks that is not among the
    // count pack entries (PackWriter::Entries; checked by the caller): a quick push can send them
    // instead of leaving the commit to git's push. Replaces the one kept before.
    void keepPushableCommit(const QString& branch, const QString& parent, const QString& commit,
                            std::string entries, size_t count);
    // Widens the sparse checkout to every top-level folder of the work tree and of revision (none:
    // the work tree only), so that no folder but the serialised rows is left out; force: write and
    // apply it also when nothing is new. False when the patterns cannot be written.
    bool coverFolders(const QString& revision, bool force = false);

private:
    struct PendingFetch;
    struct ListedRef
    {
        bool head = false; // the branch HEAD is on
        QString id;
        QString name;   // the full ref name
        QByteArray ref; // the full ref name as git gave it (any bytes but a few)
    };
    // The local and remote-tracking branches in name order, from one listing that a flow keeps
    // until refs move: its questions about either need one git run. False when git cannot list.
    bool listRefs(std::vector<ListedRef>& refs);
    // The remote-tracking branches of a remote (name without the prefix to commit id), their
    // names as git gave them: a branch name need not be UTF-8.
    // listed (when given) tells whether git could list them.
    QMap<QByteArray, QByteArray> remoteRefs(const QString& prefix, bool* listed = nullptr);
    // The address git fetches from (or pushes to) for the remote name, as "git remote get-url"
    // prints it.
    QString remoteUrl(const QString& name, bool push);
    // Fills job for a fetch of remote without git (QuickFetch.h); false: git's fetch is needed.
    bool prepareQuickFetch(const QString& remote, quickfetch::Job& job);
    // Waits for a fetch started by BeginFetch and forgets it.
    void dropPendingFetch();
    // Puts the remote-tracking branches below prefix back where they were (before): a fetch that
    // failed, or that nobody waited for, may have moved some, and none of them passed the check.
    // False when one of them could not be put back (or they could not be listed).
    bool putBackTracking(const QString& prefix, const QMap<QByteArray, QByteArray>& before);
    // Puts ref back at old (deleted when old is empty), its name passed to git as it is; false
    // when git could not.
    bool putBackRef(const QByteArray& ref, const QByteArray& old);
    // After a fetch: checks each moved remote-tracking branch's new content (one that fails goes
    // back to where it was) and names the moved ones in updated. settled turns false when a
    // refused one could not be put back.
    int checkFetched(const QString& prefix, const QMap<QByteArray, QByteArray>& before,
                     const QMap<QByteArray, QByteArray>& after, std::vector<std::wstring>& updated,
                     bool& settled);

    // The identity and the file settings, read in one git run and again when a settings file
    // git reads changed (stamp: their times and sizes).
    struct Settings
    {
        QByteArray stamp;
        GitIdentity identity;
        GitFileSettings files;
        // The "remote.", "fetch." and "http." settings as "git config -z" gives them: whether a
        // fetch can go without git.
        QByteArray transferConfig;
        bool transferConfigRead = false;
    };
    const Settings& settings();
    // Whether settings() has them without a git run.
    bool settingsKnown();
    // An empty commit or a tag written here; false (nothing written) when it is git's to make.
    bool ownEmptyCommit(const HeadState& state, const QString& message, const GitIdentity& who,
                        QString& commit, bool& failed);
    bool ownTag(const QString& tag, const QString& message, bool& failed);

    std::wstring m_path;
    QString m_qpath;
    QString m_error;
    std::optional<Settings> m_settings;
    // The empty commit and tag written last without git, for a quick push of them.
    struct OwnWrites
    {
        QString branch;
        QString parent;
        QString commit;
        std::string commitObject;
        QString tag;
        QString tagId;
        std::string tagObject;
    };
    std::optional<OwnWrites> m_lastOwn;
    // The commit keepPushableCommit names, with its pack entries.
    struct PushableCommit
    {
        QString branch;
        QString parent;
        QString commit;
        std::string entries;
        size_t count = 0;
    };
    std::optional<PushableCommit> m_pushable;
    GitQueryCache m_queries;
    std::unique_ptr<PendingFetch> m_pendingFetch;
    // gc.auto, gc.autoPackLimit and maintenance.auto as git reads them, once per object (asked
    // only when maintenance could be due at all).
    struct MaintenanceLimits
    {
        long long looseObjects = 6700;
        long long packs = 50;
        bool enabled = true;
    };
    std::optional<MaintenanceLimits> m_maintenance;
};

} // namespace kvo
