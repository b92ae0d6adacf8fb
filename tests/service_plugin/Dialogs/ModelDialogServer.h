#pragma once
// The model and group detail dialogs' test frame: one nimbra-local per suite with the dialogs
// fixture (tests/data/nimbra_local/dialogs.json: member.mia in groups of two accounts, with
// pending invitations in both; the administrator admin.adam invited to a group of his account;
// reader.rita; the model "harbour" with the proposals master, Alpha and beta and three history
// entries, "Airport", and the empty group "Empty"), an interactive host, message boxes answered
// through AnsweredBoxes, and the dialogs' hooks pointed at managers of the test with the browser
// captured. Each test signs in with SignInAs; the state is per suite, so tests that change it use
// groups of their own.

#include "support/AnsweredBoxes.h"
#include "support/NimbraLocal.h"
#include "support/TestSession.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/Widgets/DialogHooks.h"

#include "YMR_Framework/KvoApplication.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace ymrtest {

inline QString DialogsFixture()
{
    return QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/dialogs.json");
}

class ModelDialogServer : public NimbraLocalSuite<&DialogsFixture>
{
public:
    static const char* AlphaTown() { return "0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"; }
    static const char* BetaCity() { return "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"; }

protected:
    static void SetUpTestSuite()
    {
        NimbraLocalSuite::SetUpTestSuite();
        kvo::GroupUserManager::InstallSecurityLookups();
    }
    static void TearDownTestSuite()
    {
        kvo::SecurityManager::SetGroupUserLookups(nullptr, nullptr);
        NimbraLocalSuite::TearDownTestSuite();
    }

    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_settings =
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
        m_settings->setValue(QStringLiteral("ServiceHost"), Server().Host());
        m_app.SetSettings(m_settings.get());
        m_app.SetProductName(QStringLiteral("Velmora"));
        m_app.SetInteractive(true);
        m_accessManager = std::make_unique<kvo::AccessManager>(m_settings.get());
        m_accessManager->SetAccountLister(
            [](const kvo::AccessInfo& current, QList<kvo::AccountInfo>& accounts, bool adminOnly) {
                kvo::AccountManager::ListAccounts(current, {}, accounts, adminOnly);
            });
        const kvo::AccessInfo current = m_accessManager->GetAccessInfo();
        kvo::ServiceHooks::SetCurrentAccess([current] { return current; });
        kvo::DialogHooks::SetAccessManager(m_accessManager.get());
        kvo::DialogHooks::SetUserPreferenceManager(&m_preferences);
        kvo::DialogHooks::SetGroupManager(&m_groups);
        kvo::DialogHooks::SetBrowser([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        kvo::DialogHooks::Reset();
        kvo::ServiceHooks::Reset();
        m_session.reset();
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

    // "<method> <path>" of the requests logged since the last call whose path matches pattern;
    // bodies, when given, receives their bodies in the same order.
    QStringList Requests(const QString& pattern, QList<QJsonDocument>* bodies = nullptr)
    {
        const QRegularExpression match(pattern);
        QStringList lines;
        for (const QJsonValue& entry : Server().RequestLog()) {
            const QJsonObject request = entry.toObject();
            const QString path = request.value(QStringLiteral("Path")).toString();
            if (!match.match(path).hasMatch()) {
                continue;
            }
            lines << request.value(QStringLiteral("Method")).toString() + QLatin1Char(' ') + path;
            if (bodies) {
                *bodies << QJsonDocument::fromJson(request.value(QStringLiteral("Body")).toString().toUtf8());
            }
        }
        Server().ClearLog();
        return lines;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    kvo::KvoApplication m_app;
    std::unique_ptr<kvo::AccessManager> m_accessManager;
    kvo::UserPreferenceManager m_preferences;
    kvo::GroupManager m_groups;
    AnsweredBoxes m_boxes;
    QStringList m_opened;
    std::unique_ptr<TestSession> m_session;
};

} // namespace ymrtest
