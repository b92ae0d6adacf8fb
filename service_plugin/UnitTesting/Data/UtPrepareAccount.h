#pragma once
// The account preparation ("Prepare Account", TKQ-4422): eight local fixture models (four with
// terrain textures), four fixture groups, the three test users with their memberships in the Beta
// and Delta groups, and the eight models published two by two into the four groups. Every request
// goes as the administrator; the test users are signed in first (UnitTestManager::SetUpTestUser).
// What it makes is recorded in the fixture ledger (UtFixtureLedger) the moment it exists, which is
// what the account clean-up deletes; Setup first removes what an earlier run recorded and left (a
// run killed midway), so each run starts from the account as it was before the suite.
// Not part of the batches: the tester runs it from its own command, and the group model tests run
// it before their cases.

#include "service_plugin/UnitTesting/Data/UtFixtureLedger.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtPrepareAccount : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtPrepareAccount();
    ~UtPrepareAccount() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

    // The address the role signed in with, else the configured one.
    static QString RoleAddress(const QString& role);

private:
    UtFixtureLedger m_ledger;
};

} // namespace kvo
