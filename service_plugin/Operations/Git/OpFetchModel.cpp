/*
 * Updates the local branches from their remote heads in one pass over the repository. Until the
 * branches are merged, each failed step ends the run through ThrowGit, because the later steps
 * build on it. From then on failures are only collected, by MergeBranch's result or directly for
 * the current branch, and thrown as one exception at the end. Execute turns that exception into
 * the result state through RunSteps.
 */
#include "service_plugin/Operations/Git/OpFetchModel.h"

#include "YMR_Git/DbVersions.h"
#include "YMR_Git/DiffStat.h"

#include <algorithm>

namespace kvo {

namespace {

// Exact comparison, used to find the remote counterpart of a local name: "main" has one when the
// list holds "origin/main".
bool contains(const std::vector<std::wstring>& list, const std::wstring& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

QString q(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

} // namespace

// m_diffStat stays null until the first Reset, which both Initialize and Execute run; the branch
// list exists from the start.
OpFetchModel::OpFetchModel() : m_fetched(std::make_shared<BranchList>()) {}

OpFetchModel::~OpFetchModel() = default;

void OpFetchModel::Reset()
{
    GitOperation::Reset();
    m_diffStat = std::make_shared<DiffStat>();
    m_fetched = std::make_shared<BranchList>();
}

bool OpFetchModel::Execute()
{
    return RunSteps([this] { run(); });
}

void OpFetchModel::run()
{
    DbVersions& repo = GetRepository();
    // A local object, so the scope also ends when a step below throws.
    const GitRepo::FlowScope scope(&repo);

    // The transfer needs nothing the commit makes: it runs while the commit does.
    repo.BeginFetch(nullptr);
    ForwardMessage(QtCriticalMsg, tr("Committing changes ..."));
    if (!repo.Commit(L"Committing changes before fetching from remote repository")) {
        ForwardMessage(QtFatalMsg, tr(">>> Commit operation failed!\n\tSee error log for details."));
        ThrowGit(__LINE__, tr("Commit operation failed."));
    }

    ForwardMessage(QtCriticalMsg, tr("Fetching updates from remote repository ..."));
    // The repository's calls differ in how they report success: Fetch, ListRemoteBranches and
    // CreateLocalTrackingBranches return 0, while Commit, ListBranches, SwitchVersion and Merge
    // return true.
    if (repo.Fetch(nullptr, nullptr, *m_fetched) != 0) {
        ForwardMessage(QtFatalMsg, tr(">>> Fetch operation failed!\n\tSee error log for details."));
        ThrowGit(__LINE__, tr("Fetch operation failed."));
    }

    ForwardMessage(QtCriticalMsg, tr("Getting local branches ..."));
    std::vector<std::wstring> local;
    std::wstring current;
    // Has to be read before the merges, since MergeBranch switches branches and the starting one
    // could no longer be told afterwards.
    if (!repo.ListBranches(local, current)) {
        ThrowGit(__LINE__, tr("Failed getting local branches."));
    }

    ForwardMessage(QtCriticalMsg, tr("Getting remote branches ..."));
    std::vector<std::wstring> remote;
    if (repo.ListRemoteBranches(remote) != 0) {
        ThrowGit(__LINE__, tr("Failed getting remote branches."));
    }

    ForwardMessage(QtCriticalMsg, tr("Creating local tracking branches for all remote branches ..."));
    if (repo.CreateLocalTrackingBranches(local, remote) != 0) {
        ThrowGit(__LINE__, tr("Failed creating local tracking branches."));
    }

    ForwardMessage(QtCriticalMsg, tr("Merging of remote head into local branch ..."));
    QStringList failed;
    for (const std::wstring& branch : local) {
        // The order of the tests matters, as MergeBranch switches and merges as soon as it is
        // called. With current "main", local main, a, b and remote origin/main, origin/a, only a
        // is merged here: b has no remote head and main waits until after the loop.
        if (branch != current && contains(remote, L"origin/" + branch) && !MergeBranch(branch)) {
            failed << q(branch);
        }
    }

    // The current branch last, so it is current again afterwards.
    ForwardMessage(QtCriticalMsg, tr("Switch to branch %1...").arg(q(current)));
    // When the switch fails, the merge must be skipped: Merge names only its source, so it would
    // go into whichever branch is checked out.
    if (!repo.SwitchVersion(current.c_str(), nullptr)) {
        ForwardMessage(QtCriticalMsg, tr("Can't switch to branch %1.").arg(q(current)));
        failed << q(current);
    } else if (contains(remote, L"origin/" + current)) {
        ForwardMessage(QtCriticalMsg, tr("Merge branch %1...").arg(q(current)));
        if (!repo.Merge((L"origin/" + current).c_str(), m_diffStat.get())) {
            ForwardMessage(QtCriticalMsg, tr("Merge branch %1 failed.").arg(q(current)));
            failed << q(current);
        }
        repo.Commit(L"Commit after merge");
    }

    if (!failed.isEmpty()) {
        // Reached after each branch had its turn, so merges that succeeded stay in place. Failures
        // of a and main read "a,main" in the message.
        ThrowGit(__LINE__, tr("Merge the following branches failed: %1.").arg(failed.join(tr(","))));
    }
    ForwardMessage(QtCriticalMsg, tr(">>> Successfully got updates!"));
}

// Leaves the repository on the given branch, also after a failed merge; run goes back to the
// starting branch once, after its loop.
bool OpFetchModel::MergeBranch(const std::wstring& branch)
{
    DbVersions& repo = GetRepository();
    ForwardMessage(QtCriticalMsg, tr("Switch to branch %1...").arg(q(branch)));
    if (!repo.SwitchVersion(branch.c_str(), nullptr)) {
        ForwardMessage(QtCriticalMsg, tr("Can't switch to branch %1.").arg(q(branch)));
        return false;
    }
    ForwardMessage(QtCriticalMsg, tr("Merge branch %1...").arg(q(branch)));
    if (!repo.Merge((L"origin/" + branch).c_str(), nullptr)) {
        ForwardMessage(QtCriticalMsg, tr("Merge branch %1 failed.").arg(q(branch)));
        return false;
    }
    repo.Commit(L"Commit after merge");
    return true;
}

} // namespace kvo
