#pragma once
// The account clean-up ("Clean Account", TKQ-4424): removes what the account preparation made, the
// eight fixture models (local copies and online), the memberships of the Beta and Delta groups,
// the four fixture groups and the three test users. Setup takes the inventory once; the cases read
// it. The inventory holds only what the fixture ledger (UtFixtureLedger) records as made by the
// suite: a group, model, user or local model named like a fixture that the suite did not make
// stays, with a line that says so. What a case deletes leaves the ledger.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/UnitTesting/Data/UtFixtureLedger.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include <QMap>

namespace kvo {

class YMR_SERVICE_EXPORT UtCleanAccount : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtCleanAccount();
    ~UtCleanAccount() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    void PrepareToClean();
    // The local fixture model of the model directory, when the suite made it; true when it is
    // gone or not the suite's.
    bool deleteLocalModel(const QString& name);

    QMap<QString, AccountGroupInfo> m_accountGroups;
    QMap<QString, AccountUserInfo> m_accountUsers;
    QMap<QString, ModelInfo> m_groupModels;
    UtFixtureLedger m_ledger;
};

} // namespace kvo
