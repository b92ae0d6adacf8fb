#pragma once
// The group user test set ("Group User", TKQ-5957): the members of a test group are added (as new
// and as existing account users), listed, changed and removed, and invalid member records are
// refused. Setup makes the test group, recorded in the fixture ledger; a test group that an earlier
// run recorded and left is removed first, one of that name the suite did not make stops the set.
// Cleanup removes that group and the account users that this run made.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"

#include "service_plugin/UnitTesting/Data/UtFixtureLedger.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include <QList>
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UtGroupUser : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtGroupUser();
    ~UtGroupUser() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    GroupUserInfo member(const QString& role, const QString& email) const;
    bool listUsers(QList<GroupUserInfo>& users);
    bool addNewUsers(const QList<GroupUserInfo>& users, bool expectSuccess);
    bool addExistingUser(const QString& email, const QString& role);
    bool updateUsers(const QList<GroupUserInfo>& users);
    bool deleteUsers(const QList<GroupUserInfo>& users, bool expectSuccess);
    QList<GroupUserInfo> testMembers(const QList<GroupUserInfo>& users) const;

    AccountGroupInfo m_testGroup;
    QList<GroupUserInfo> m_users;
    QStringList m_emails;
    QStringList m_existingAccountUsers;
    UtFixtureLedger m_ledger;
};

} // namespace kvo
