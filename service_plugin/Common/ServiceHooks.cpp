#include "service_plugin/Common/ServiceHooks.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/ServiceConstants.h"

#include "YMR_Core/ApplicationSettings.h"

#include <QLocale>

#include <mutex>

namespace kvo {

namespace {

struct Hooks
{
    std::mutex mutex;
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

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

// A copy taken under the lock, so a hook may be replaced while another thread calls it.
template <typename F> F copyOf(F Hooks::*member)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    return hooks().*member;
}

template <typename F> void assign(F Hooks::*member, F function)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    hooks().*member = std::move(function);
}

} // namespace

void ServiceHooks::SetLoginValid(LoginValidFunction function)
{
    assign(&Hooks::loginValid, std::move(function));
}

void ServiceHooks::SetCredentials(CredentialsFunction function)
{
    assign(&Hooks::credentials, std::move(function));
}

void ServiceHooks::SetCurrentAccess(CurrentAccessFunction function)
{
    assign(&Hooks::currentAccess, std::move(function));
}

void ServiceHooks::SetLightLook(LightLookFunction function)
{
    assign(&Hooks::lightLook, std::move(function));
}

void ServiceHooks::SetSignRequest(SignRequestFunction function)
{
    assign(&Hooks::signRequest, std::move(function));
}

void ServiceHooks::SetLoginExpired(LoginExpiredFunction function)
{
    assign(&Hooks::loginExpired, std::move(function));
}

void ServiceHooks::SetAccessToken(AccessTokenFunction function)
{
    assign(&Hooks::accessToken, std::move(function));
}

void ServiceHooks::SetIdentity(IdentityFunction function)
{
    assign(&Hooks::identity, std::move(function));
}

void ServiceHooks::SetLocale(LocaleFunction function)
{
    assign(&Hooks::locale, std::move(function));
}

void ServiceHooks::Reset()
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    hooks().loginValid = nullptr;
    hooks().credentials = nullptr;
    hooks().currentAccess = nullptr;
    hooks().lightLook = nullptr;
    hooks().signRequest = nullptr;
    hooks().loginExpired = nullptr;
    hooks().accessToken = nullptr;
    hooks().identity = nullptr;
    hooks().locale = nullptr;
}

bool ServiceHooks::IsLoginValid()
{
    const auto f = copyOf(&Hooks::loginValid);
    return f ? f() : false;
}

void ServiceHooks::GetCredentials(const QString& accountId, QString& user, QString& password)
{
    user.clear();
    password.clear();
    if (const auto f = copyOf(&Hooks::credentials)) {
        f(accountId, user, password);
    }
}

AccessInfo ServiceHooks::GetCurrentAccess()
{
    const auto f = copyOf(&Hooks::currentAccess);
    return f ? f() : AccessInfo();
}

bool ServiceHooks::IsLightLook()
{
    const auto f = copyOf(&Hooks::lightLook);
    return f ? f() : ApplicationSettings::Bool(kstr_SETTING_LIGHT_LOOK, false);
}

QString ServiceHooks::SignRequest(const QUrl& url, int method)
{
    const auto f = copyOf(&Hooks::signRequest);
    return f ? f(url, method) : QString();
}

void ServiceHooks::OnLoginExpired()
{
    if (const auto f = copyOf(&Hooks::loginExpired)) {
        f();
    }
}

void ServiceHooks::GetAccessToken(QByteArray& token, QByteArray& secret)
{
    token.clear();
    secret.clear();
    if (const auto f = copyOf(&Hooks::accessToken)) {
        f(token, secret);
    }
}

HelixidInfo ServiceHooks::GetHelixidInfo()
{
    const auto f = copyOf(&Hooks::identity);
    return f ? f() : HelixidInfo();
}

QString ServiceHooks::GetLocale()
{
    const auto f = copyOf(&Hooks::locale);
    return f ? f() : QLocale().name();
}

} // namespace kvo
