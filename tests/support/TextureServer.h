#pragma once
// One nimbra-local per test suite with the texture fixture (tests/data/nimbra_local/textures.json):
// models 42 to 48 in group 7 of the account "Test Town", where ann is an administrator and rob a
// Reader. Each test starts without fault switches and with an empty request log.

#include "support/NimbraLocal.h"

#include "service_plugin/Common/AccessInfo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <gtest/gtest.h>

namespace ymrtest {

class TextureServer : public NimbraLocalSuite<&NimbraLocal::TextureFixture>
{
public:
    static const char* AccountId() { return "0123456789abcdef0123456789abcdef"; }

protected:
    static kvo::AccessInfo Access(int groupId = 0)
    {
        kvo::AccessInfo access(QStringLiteral("Test Town"), Server().Host(),
                               QString::fromLatin1(AccountId()));
        access.SetGroupId(groupId);
        return access;
    }
    static NimbraLocal::Session Ann()
    {
        return Server().SignIn(QStringLiteral("admin.ann"), QStringLiteral("ann-pass"));
    }
    static NimbraLocal::Session Rob()
    {
        return Server().SignIn(QStringLiteral("reader.rob"), QStringLiteral("rob-pass"));
    }

    // The logged requests of the method whose path starts as given.
    static QList<QJsonObject> Logged(const QString& method, const QString& pathStart = QString())
    {
        QList<QJsonObject> found;
        for (const QJsonValue& v : Server().RequestLog()) {
            const QJsonObject e = v.toObject();
            if (e.value("Method").toString() == method && e.value("Path").toString().startsWith(pathStart)) {
                found.append(e);
            }
        }
        return found;
    }
};

} // namespace ymrtest
