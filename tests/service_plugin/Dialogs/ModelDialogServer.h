#pragma once
// The model and group detail dialogs' test frame: one nimbra-local per suite with the dialogs
// fixture (tests/data/nimbra_local/dialogs.json: member.mia in groups of two accounts, with
// pending invitations in both; the administrator admin.adam invited to a group of his account;
// reader.rita; the model "harbour" with the proposals master, Alpha and beta and three history
// entries, "Airport", and the empty group "Empty") and the dialog frame over it (DialogFrame.h).
// Each test signs in with SignInAs; the state is per suite, so tests that change it use
// groups of their own.

#include "DialogFrame.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/SecurityManager.h"

#include <QString>

#include <memory>

namespace ymrtest {

inline QString DialogsFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/dialogs.json");
}

class ModelDialogServer : public DialogFrame<NimbraLocalSuite<&DialogsFixture>>
{
public:
    static const char* AlphaTown() { return "0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"; }
    static const char* BetaCity() { return "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"; }

protected:
    static void SetUpTestSuite()
    {
        DialogFrame::SetUpTestSuite();
        kvo::GroupUserManager::InstallSecurityLookups();
    }
    static void TearDownTestSuite()
    {
        kvo::SecurityManager::SetGroupUserLookups(nullptr, nullptr);
        DialogFrame::TearDownTestSuite();
    }

    void SetUp() override
    {
        DialogFrame::SetUp();
        m_app.SetProductName(QStringLiteral("Velmora"));
    }
    void TearDown() override
    {
        m_session.reset();
        DialogFrame::TearDown();
    }

    // Signs in with the fixture's password ("<login>!").
    void SignInAs(const QString& login)
    {
        m_session.reset();
        const NimbraLocal::Session session = Server().SignIn(login, login + QLatin1Char('!'));
        ASSERT_TRUE(session.IsValid()) << login.toStdString();
        m_session = std::make_unique<TestSession>(session, login);
        Server().ClearLog();
    }

    kvo::AccessInfo Access(const char* account, int groupId) const
    {
        kvo::AccessInfo access(account == AlphaTown() ? QStringLiteral("Alpha Town")
                                                      : QStringLiteral("Beta City"),
                               Server().Host(), QString::fromLatin1(account));
        access.SetGroupId(groupId);
        return access;
    }

    std::unique_ptr<TestSession> m_session;
};

} // namespace ymrtest
