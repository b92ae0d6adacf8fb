#include "service_plugin/Common/ServiceHooks.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/HookTable.h"
#include "service_plugin/Common/ServiceConstants.h"

#include "YMR_Core/ApplicationSettings.h"

#include <QLocale>

namespace kvo {

namespace {

struct ServiceHookSet
{
    ServiceHooks::LoginValidFunction loginValid;
    ServiceHooks::CredentialsFunction credentials;
    ServiceHooks::CurrentAccessFunction currentAccess;
    ServiceHooks::LightLookFunction lightLook;
    ServiceHooks::SignRequestFunction signRequest;
    ServiceHooks::LoginExpiredFunction loginExpired;
    ServiceHooks::AccessTokenFunction accessToken;
    ServiceHooks::IdentityFunction identity;
    ServiceHooks::LocaleFunction locale;
};

HookTable<ServiceHookSet>& serviceHooks()
{
    static HookTable<ServiceHookSet> table;
    return table;
}

} // namespace

void ServiceHooks::SetLoginValid(LoginValidFunction function)
{
    serviceHooks().Set(&ServiceHookSet::loginValid, std::move(function));
}

void ServiceHooks::SetCredentials(CredentialsFunction function)
{
    serviceHooks().Set(&ServiceHookSet::credentials, std::move(function));
}

void ServiceHooks::SetCurrentAccess(CurrentAccessFunction function)
{
    serviceHooks().Set(&ServiceHookSet::currentAccess, std::move(function));
}

void ServiceHooks::SetLightLook(LightLookFunction function)
{
    serviceHooks().Set(&ServiceHookSet::lightLook, std::move(function));
}

void ServiceHooks::SetSignRequest(SignRequestFunction function)
{
    serviceHooks().Set(&ServiceHookSet::signRequest, std::move(function));
}

void ServiceHooks::SetLoginExpired(LoginExpiredFunction function)
{
    serviceHooks().Set(&ServiceHookSet::loginExpired, std::move(function));
}

void ServiceHooks::SetAccessToken(AccessTokenFunction function)
{
    serviceHooks().Set(&ServiceHookSet::accessToken, std::move(function));
}

void ServiceHooks::SetIdentity(IdentityFunction function)
{
    serviceHooks().Set(&ServiceHookSet::identity, std::move(function));
}

void ServiceHooks::SetLocale(LocaleFunction function)
{
    serviceHooks().Set(&ServiceHookSet::locale, std::move(function));
}

void ServiceHooks::Reset()
{
    serviceHooks().Reset();
}

bool ServiceHooks::IsLoginValid()
{
    const auto f = serviceHooks().Get(&ServiceHookSet::loginValid);
    return f ? f() : false;
}

void ServiceHooks::GetCredentials(const QString& accountId, QString& user, QString& password)
{
    user.clear();
    password.clear();
    if (const auto f = serviceHooks().Get(&ServiceHookSet::credentials)) {
        f(accountId, user, password);
    }
}

AccessInfo ServiceHooks::GetCurrentAccess()
{
    const auto f = serviceHooks().Get(&ServiceHookSet::currentAccess);
    return f ? f() : AccessInfo();
}

bool ServiceHooks::IsLightLook()
{
    const auto f = serviceHooks().Get(&ServiceHookSet::lightLook);
    return f ? f() : ApplicationSettings::Bool(kstr_SETTING_LIGHT_LOOK, false);
}

QString ServiceHooks::SignRequest(const QUrl& url, int method)
{
    const auto f = serviceHooks().Get(&ServiceHookSet::signRequest);
    return f ? f(url, method) : QString();
}

void ServiceHooks::OnLoginExpired()
{
    if (const auto f = serviceHooks().Get(&ServiceHookSet::loginExpired)) {
        f();
    }
}

void ServiceHooks::GetAccessToken(QByteArray& token, QByteArray& secret)
{
    token.clear();
    secret.clear();
    if (const auto f = serviceHooks().Get(&ServiceHookSet::accessToken)) {
        f(token, secret);
    }
}

HelixidInfo ServiceHooks::GetHelixidInfo()
{
    const auto f = serviceHooks().Get(&ServiceHookSet::identity);
    return f ? f() : HelixidInfo();
}

QString ServiceHooks::GetLocale()
{
    const auto f = serviceHooks().Get(&ServiceHookSet::locale);
    return f ? f() : QLocale().name();
}

} // namespace kvo
