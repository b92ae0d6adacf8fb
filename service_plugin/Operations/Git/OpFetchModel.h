#pragma once
// Brings the service's changes into a model's repository: commits what is pending, fetches, gives
// every remote branch a local tracking branch, and merges each remote head into its local branch,
// the current branch last (with the diff statistics). A branch whose merge fails is reported and
// the others are still tried; afterwards the branch that was current is current again.

#include "service_plugin/Operations/Git/GitOperation.h"

#include <memory>
#include <string>
#include <vector>

namespace kvo {

class DiffStat;

class YMR_SERVICE_EXPORT OpFetchModel : public GitOperation
{
    Q_OBJECT
public:
    using BranchList = std::vector<std::wstring>;

    OpFetchModel();
    ~OpFetchModel() override;

    // Also replaces the diff statistics and the fetched branches by new empty objects, so a holder
    // of the previous ones keeps them unchanged.
    void Reset() override;
    bool Execute() override;

    // What the merge into the current branch changed.
    std::shared_ptr<DiffStat> GetDiffStat() const { return m_diffStat; }
    // The remote branches that the fetch brought (new or moved).
    std::shared_ptr<BranchList> GetFetchedBranches() const { return m_fetched; }

protected:
    // Switches to b, merges "origin/"+b and commits; false when the switch or merge fails.
    bool MergeBranch(const std::wstring& branch);

private:
    void run();

    std::shared_ptr<DiffStat> m_diffStat;
    std::shared_ptr<BranchList> m_fetched;
};

} // namespace kvo
