#pragma once
// The model lock test set ("Model Lock", TKQ-5516): two model operations (download, synchronise,
// delete) on one online model run at once on threads of their own; a case passes when both
// succeed where the service lets them share the model (two downloads, a download beside a
// synchronisation without texture changes, two synchronisations one after the other) and when
// exactly one succeeds where one must wait for the other's lock. "Exactly one" proves the lock only
// when the failing flow was refused the lock: when it failed otherwise (the flows did not overlap,
// so the first one's result decided the second's), the case is inconclusive and says so. Every
// local copy a case works on is made by Setup. Only the group and online models this run made are
// deleted again.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include <QList>
#include <QMap>

namespace kvo {

class UtAsyncThread;

class YMR_SERVICE_EXPORT UtModelLock : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtModelLock();
    ~UtModelLock() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

    // Imports the test configuration's raster files of those indices (0: the first) into the
    // local model of that name in that folder; a failure leaves the model without them.
    static void AddTestRasterData(const QString& name, const QString& folder, const QList<int>& images);

private:
    struct Operation;
    struct Outcome
    {
        bool first;
        bool second;
        // Either flow was refused the model's lock.
        bool metLock;
    };
    // Runs both (one after the other when sequential) and gives their outcome.
    Outcome runPair(const Operation& first, const Operation& second, bool sequential);
    // Exactly one flow went through; inconclusive (noted) when neither met the other's lock.
    bool exactlyOne(const Outcome& outcome);

    AccountGroupInfo m_group;
    QMap<QString, ModelInfo> m_models;
    UtRunRecord m_record;
};

} // namespace kvo
