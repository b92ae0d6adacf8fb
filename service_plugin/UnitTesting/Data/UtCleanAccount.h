#pragma once
// The account clean-up ("Clean Account", TKQ-4424): removes what the account preparation made, the
// eight fixture models (local copies and online), the memberships of the Beta and Delta groups,
// the four fixture groups and the three test users. Setup takes the inventory once; the cases read
// it. Only objects with the fixtures' names are touched, and online models only in the fixture
// groups, so a model of that name in another group of the account stays.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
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

    QMap<QString, AccountGroupInfo> m_accountGroups;
    QMap<QString, AccountUserInfo> m_accountUsers;
    QMap<QString, ModelInfo> m_groupModels;
};

} // namespace kvo
