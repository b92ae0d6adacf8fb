#pragma once
// The administration fixture's server for the managers that send to the service's current
// access: the account (group 0) is the current access of whoever is signed in.

#include "support/AdministrationServer.h"

#include "service_plugin/Common/ServiceHooks.h"

namespace ymrtest {

class ManagerServer : public AdministrationServer
{
protected:
    void SetUp() override
    {
        AdministrationServer::SetUp();
        useAccountAsCurrentAccess();
    }
    void Become(const QString& login)
    {
        SignInAs(login);
        useAccountAsCurrentAccess();
        Server().ClearLog();
    }
    // The logged requests with this method and path (the query left aside).
    static QJsonArray Requests(const char* method, const QString& path)
    {
        QJsonArray found;
        for (const QJsonValue& entry : Server().RequestLog()) {
            const QJsonObject e = entry.toObject();
            if (e.value(QStringLiteral("Method")).toString() == QLatin1String(method) &&
                e.value(QStringLiteral("Path")).toString() == path) {
                found.append(e);
            }
        }
        return found;
    }
    static QString Account() { return QString::fromLatin1(AccountId()); }

private:
    void useAccountAsCurrentAccess()
    {
        const kvo::AccessInfo account = Access();
        kvo::ServiceHooks::SetCurrentAccess([account] { return account; });
    }
};

} // namespace ymrtest
