#pragma once
// What every dialog test frame adds to a nimbra-local suite (Suite): an interactive host whose
// settings name the suite's service, message boxes answered through AnsweredBoxes, and the
// dialogs' hooks pointed at managers of the test (accounts listed from the server, a preference
// cache of its own, group models of its own) with the browser captured.

#include "support/AnsweredBoxes.h"

#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Managers/AccessManager.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/GroupManager.h"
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

template <class Suite> class DialogFrame : public Suite
{
protected:
    void SetUp() override
    {
        Suite::SetUp();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        m_settings =
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
        m_settings->setValue(QStringLiteral("ServiceHost"), Suite::Server().Host());
        m_app.SetSettings(m_settings.get());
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
        Suite::TearDown();
    }

    // "<method> <path>" of the requests logged since the last call whose path matches pattern
    // (every request for an empty one); bodies, when given, receives their bodies in that order.
    QStringList Requests(const QString& pattern = QString(), QList<QJsonDocument>* bodies = nullptr)
    {
        const QRegularExpression match(pattern);
        QStringList lines;
        for (const QJsonValue& entry : Suite::Server().RequestLog()) {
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
        Suite::Server().ClearLog();
        return lines;
    }
    QStringList Requests(QList<QJsonDocument>* bodies) { return Requests(QString(), bodies); }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    kvo::KvoApplication m_app;
    std::unique_ptr<kvo::AccessManager> m_accessManager;
    kvo::UserPreferenceManager m_preferences;
    kvo::GroupManager m_groups;
    AnsweredBoxes m_boxes;
    QStringList m_opened;
};

} // namespace ymrtest
