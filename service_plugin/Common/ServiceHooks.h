#pragma once
// What the records need from parts of the plug-in that later work provides: whether a user is
// signed in (the login manager), the git credentials of an account (the login manager), the
// service's current access record (the service singleton) and the host's "Light Look" setting.
// Each is a settable function; until it is set, the answer is "not signed in", no credentials,
// an empty access record and the dark look. Set them when the plug-in loads; the getters may
// then be called from any thread.
//
// The credential function must not log what it returns.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

#include <functional>

namespace kvo {

class AccessInfo;

class YMR_SERVICE_EXPORT ServiceHooks
{
public:
    using LoginValidFunction = std::function<bool()>;
    // Fills user name and password for the account id.
    using CredentialsFunction =
        std::function<void(const QString& accountId, QString& user, QString& password)>;
    using CurrentAccessFunction = std::function<AccessInfo()>;
    using LightLookFunction = std::function<bool()>;

    static void SetLoginValid(LoginValidFunction function);
    static void SetCredentials(CredentialsFunction function);
    static void SetCurrentAccess(CurrentAccessFunction function);
    static void SetLightLook(LightLookFunction function);
    // Back to the defaults above.
    static void Reset();

    static bool IsLoginValid();
    static void GetCredentials(const QString& accountId, QString& user, QString& password);
    static AccessInfo GetCurrentAccess();
    static bool IsLightLook();

private:
    ServiceHooks() = delete;
};

} // namespace kvo
