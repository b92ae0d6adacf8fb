#pragma once
// Stands in for the login manager while a test runs: a signed-in user whose git credentials
// are given, or nobody. Restores the defaults (nobody signed in) on destruction.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ServiceHooks.h"

namespace ymrtest {

class SignedIn
{
public:
    explicit SignedIn(bool signedIn = true, QString user = QStringLiteral("gituser"),
                      QString password = QStringLiteral("gitpass"))
    {
        kvo::ServiceHooks::SetLoginValid([signedIn] { return signedIn; });
        kvo::ServiceHooks::SetCredentials([user, password](const QString&, QString& u, QString& p) {
            u = user;
            p = password;
        });
    }
    ~SignedIn() { kvo::ServiceHooks::Reset(); }
    SignedIn(const SignedIn&) = delete;
    SignedIn& operator=(const SignedIn&) = delete;
};

} // namespace ymrtest
