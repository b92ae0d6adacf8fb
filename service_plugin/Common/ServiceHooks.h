#pragma once
// What the records and the request frame need from parts of the plug-in that later work
// provides. From the login manager: whether a user is signed in, the git credentials of an
// account, the signature of a request ("Authorization" value), the access-token pair and the
// identity for the client-info header, the host's locale, and the mark of an expired session.
// From the service singleton: its current access record. From the host: the "Light Look" setting.
//
// Each is a settable function; until it is set, the answer is "not signed in", no credentials,
// no signature (""), empty tokens and identity, the system locale, an expired session marks
// nothing, an empty access record and the host setting "Light Look" (read at every call; the
// dark look when the host has no such setting). Set them when the plug-in loads; the
// getters may then be called from any thread, so the functions must be safe there too
// (OnLoginExpired is called on worker threads when their requests meet a 401).
//
// The credential, token and signing functions must not log what they return.

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace kvo {

class AccessInfo;
class HelixidInfo;

class YMR_SERVICE_EXPORT ServiceHooks
{
public:
    using LoginValidFunction = std::function<bool()>;
    // Fills user name and password for the account id.
    using CredentialsFunction =
        std::function<void(const QString& accountId, QString& user, QString& password)>;
    using CurrentAccessFunction = std::function<AccessInfo()>;
    using LightLookFunction = std::function<bool()>;
    // The "Authorization" value for a request to url; method is the sign-on layer's number
    // (GET 0, POST 1, PUT 3, DELETE 4). "" when the sign-on layer is not set up.
    using SignRequestFunction = std::function<QString(const QUrl& url, int method)>;
    using LoginExpiredFunction = std::function<void()>;
    using AccessTokenFunction = std::function<void(QByteArray& token, QByteArray& secret)>;
    using IdentityFunction = std::function<HelixidInfo()>;
    using LocaleFunction = std::function<QString()>;

    static void SetLoginValid(LoginValidFunction function);
    static void SetCredentials(CredentialsFunction function);
    static void SetCurrentAccess(CurrentAccessFunction function);
    static void SetLightLook(LightLookFunction function);
    static void SetSignRequest(SignRequestFunction function);
    static void SetLoginExpired(LoginExpiredFunction function);
    static void SetAccessToken(AccessTokenFunction function);
    static void SetIdentity(IdentityFunction function);
    static void SetLocale(LocaleFunction function);
    // Back to the defaults above.
    static void Reset();

    static bool IsLoginValid();
    static void GetCredentials(const QString& accountId, QString& user, QString& password);
    static AccessInfo GetCurrentAccess();
    static bool IsLightLook();
    static QString SignRequest(const QUrl& url, int method);
    static void OnLoginExpired();
    static void GetAccessToken(QByteArray& token, QByteArray& secret);
    static HelixidInfo GetHelixidInfo();
    static QString GetLocale();

private:
    ServiceHooks() = delete;
};

} // namespace kvo
