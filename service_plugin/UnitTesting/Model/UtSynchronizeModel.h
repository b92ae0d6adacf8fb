#pragma once
// The model synchronisation test set ("Synchronize Model", TKQ-4425): a small model is published
// (the source copy) and downloaded again (the target copy); each case changes the master or
// proposals of one copy or both, possibly with a synchronisation in between, and passes when the
// final synchronisation of source, target and source again succeeds. A change in the target copy
// stands for a change made on the service. Only the group and online model this run made are
// deleted again.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtSynchronizeModel : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtSynchronizeModel();
    ~UtSynchronizeModel() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    // Source, target, source again; true when all three succeeded (all three always run).
    bool synchronizeCopies();
    // The case line, the changes ("S master", "T targetProposal1", "+S sourceProposal1" adds the
    // proposal without a change, "pass" synchronises in between), then the final pass.
    bool runScenario(const QStringList& steps);

    AccountGroupInfo m_group;
    ModelInfo m_model;
    UtRunRecord m_record;
};

} // namespace kvo
