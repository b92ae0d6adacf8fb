#pragma once
// One nimbra-local per test suite with the administration fixture (tests/data/nimbra_local/
// administration.json): the account "Test Town" with groups 7 (Planning: a Reader, an Author, a
// Publisher and a pending Publisher) and 8, the full account "Full Town", models 11 (two proposals,
// three history entries) and 12. Each test starts signed in as the account's administrator with an
// empty request log; SignInAs switches the signed-in user. The state is reset per suite, so tests
// that change it keep to names of their own.

#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Common/AccessInfo.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace ymrtest {

class AdministrationServer : public NimbraLocalSuite<&NimbraLocal::AdministrationFixture>
{
public:
    static const char* AccountId() { return "0123456789abcdef0123456789abcdef"; }
    static const char* FullAccountId() { return "fedcba9876543210fedcba9876543210"; }

protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        SignInAs("admin.ann");
        Server().ClearLog();
    }
    void TearDown() override { m_session.reset(); }

    // Signs in with the fixture's password ("<login>!") and makes that user the signed-in one.
    void SignInAs(const QString& login)
    {
        m_session.reset();
        const NimbraLocal::Session session = Server().SignIn(login, login + QLatin1Char('!'));
        ASSERT_TRUE(session.IsValid()) << login.toStdString();
        m_session = std::make_unique<TestSession>(session, login);
        m_userId = session.userId.toInt();
    }
    int SignedInUserId() const { return m_userId; }

    kvo::AccessInfo Access(int groupId = 0, const char* accountId = AccountId()) const
    {
        kvo::AccessInfo access(accountId == AccountId() ? QStringLiteral("Test Town")
                                                        : QStringLiteral("Full Town"),
                               Server().Host(), QString::fromLatin1(accountId));
        access.SetGroupId(groupId);
        return access;
    }

    // The last request the service logged (admin calls are not logged).
    QJsonObject LastRequest() const
    {
        const QJsonArray log = Server().RequestLog();
        return log.isEmpty() ? QJsonObject() : log.last().toObject();
    }

private:
    std::unique_ptr<TestSession> m_session;
    int m_userId = 0;
};

} // namespace ymrtest
