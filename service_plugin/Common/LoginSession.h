#pragma once
// What the records, the request frame and the operations need from the sign-in: whether a user
// is signed in, the git credentials of an account, the "Authorization" value of a request, the
// access-token pair and identity for the client-info header, the git credentials put in place for
// git child processes, and the mark of an expired session. The login manager implements it and
// is handed over with Use while the plug-in is loaded; tests hand over their own.
//
// Until one is handed over (and after Use(nullptr)) nobody is signed in: no credentials, no
// signature, empty tokens and identity, and an expired session marks nothing. Every member may be
// called from any thread (OnLoginExpired on workers whose requests meet a 401) and must not log
// what it returns.

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kvo {

class YMR_SERVICE_EXPORT LoginSession
{
public:
    virtual ~LoginSession();

    virtual bool IsLoginValid() const = 0;
    // Fills user name and password for the account id.
    virtual void GetCredentials(const QString& accountId, QString& user, QString& password) const = 0;
    // The "Authorization" value for a request to url; method is the sign-on layer's number
    // (GET 0, POST 1, PUT 3, DELETE 4). "" when the sign-on layer is not set up.
    virtual QString SignRequest(const QUrl& url, int method) = 0;
    virtual void GetAccessToken(QByteArray& token, QByteArray& secret) const = 0;
    virtual HelixidInfo GetHelixidInfo() const = 0;
    // Puts the signed-in user's git credentials (none when signed out) where git child processes
    // read them.
    virtual void SetGitUsernamePasswordEnvVars() = 0;
    virtual void OnLoginExpired() = 0;

    // The session handed over, or null. Not owned: whoever hands one over takes it back
    // (Use(nullptr), or Release from its destructor) before it goes.
    static void Use(LoginSession* session);
    // Use(nullptr) when session is the one in use.
    static void Release(LoginSession* session);
    static LoginSession* Current();
};

} // namespace kvo
