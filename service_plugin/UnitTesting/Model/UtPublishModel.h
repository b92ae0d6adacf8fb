#pragma once
// The model publish test set ("Publish Model", TKQ-4422): local models with a non-Latin name,
// without content, with one, three and ten proposals and the suite's large model are published
// into a test group; the same name again (also in another letter case) is refused in that group
// and accepted in a second one; a service that cannot be reached fails the publish. Only the
// groups and online models this run made are deleted again; the large local model stays.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UtPublishModel : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtPublishModel();
    ~UtPublishModel() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    // Into the publish group, or the second one; what the run made there is recorded.
    bool publish(const QString& name, bool secondGroup, const QStringList& proposals);

    QStringList m_oneProposal;
    QStringList m_threeProposals;
    QStringList m_tenProposals;
    AccountGroupInfo m_publishGroup;
    AccountGroupInfo m_secondGroup;
    UtRunRecord m_record;
};

} // namespace kvo
