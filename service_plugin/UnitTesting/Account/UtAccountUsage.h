#pragma once
// The account usage test set ("Account Usage", TKQ-8339): the account reports free disk space to
// the administrator and to each test role, also after a test group was added. Setup adds the test
// roles' users to the account itself (and Cleanup removes those it added); the group it makes is the
// only one it deletes.

#include "service_plugin/Common/AccountGroupInfo.h"

#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UtAccountUsage : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtAccountUsage();
    ~UtAccountUsage() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    // The account's limit less its usage; -1 when the account cannot be read.
    qint64 GetRemainingSpace() const;

    AccountGroupInfo m_testGroup;
    bool m_groupCreated = false;
    QStringList m_addedUsers;
    QStringList m_createdModels;
};

} // namespace kvo
