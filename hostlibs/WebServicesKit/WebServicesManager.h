#pragma once
// The sign-on layer's process-wide manager: the configuration of the client program, the signed-in
// user's session (identity and access-token pair), its login state on disk (LoginStateFile in the
// state folder, KeyStore) and the signatures of the client's requests.
//
// Signed in ("logged in") means a session is held: after Login, or after RestoreLogin found the
// configured consumer's sign-in for the configured host in the login-state file and could decrypt
// it. A valid login is one whose end, as the service gave it, has not passed. With the caches off
// (EnableCache) the manager follows the login-state file: a sign-out by another program is seen on
// the next call.
//
// Every call is thread-safe; Login and Logout block on the network (at most the configured
// timeout) and are meant for the GUI thread. Tokens and passwords are never logged and never part
// of an error text.

#include "WebServicesKit/SignOnClient.h"
#include "WebServicesKit/WebServicesTypes.h"

#include <QString>

#include <memory>

namespace Quorvane::WebServices {

class WebServicesConfiguration;

class WebServicesManager
{
public:
    static WebServicesManager* GetInstance();

    // ProductionServer or StagingServer; false for another number.
    bool SetServer(int server);
    // Takes the configuration when its server is the manager's and its consumer credentials decrypt;
    // otherwise false and the earlier configuration stays. A new consumer or host ends the session
    // held in memory (the login state on disk stays).
    bool SetConfiguration(const WebServicesConfiguration& configuration);
    bool IsConfigured() const;

    // Takes the configured consumer's sign-in for the configured host from the login-state file;
    // true when one was found and decrypts.
    bool RestoreLogin();
    // Signs the user in at the sign-on service and writes the login state; false with LastError.
    bool Login(const QString& login, const QString& password);
    // Ends the session at the service (a failure there is only noted in LastError) and removes the
    // login state; true when no session is held afterwards.
    bool Logout();
    // Signs another user in at the configured sign-on service and hands their session back without
    // holding it: the signed-in user's session and login state stay as they are. False with
    // LastError.
    bool AuthenticateUser(const QString& login, const QString& password, SignOnClient::Session& session);
    // Drops the session here and its login state, but leaves it open at the service: whoever kept
    // its token pair (the test identities of a test run) may go on using it until it expires.
    bool ForgetLogin();

    bool IsLoggedIn() const;
    bool IsLoginValid() const;
    void EnableCache(int kind, bool enable);

    // Each copies a NUL-terminated text into buffer (at most size - 1 characters); false and ""
    // when there is no session (or no file), false when the text was cut.
    bool GetUserEmail(wchar_t* buffer, int size) const;
    bool GetUserId(wchar_t* buffer, int size) const;
    bool GetLoginUserName(wchar_t* buffer, int size) const;
    bool GetUserFirstName(wchar_t* buffer, int size) const;
    bool GetUserLastName(wchar_t* buffer, int size) const;
    bool GetLoginStateFile(wchar_t* buffer, int size) const;

    // The "Authorization" value of a request (OAuth 1.0a, HMAC-SHA1) with the configured consumer
    // and the session's token pair, or the pair given by token and tokenSecret when both are not
    // null. params are the form parameters the signature covers; mode says whether the URL's
    // query items are covered too. With a scrambler the nonce is the SHA-1 of its block of a fresh
    // random text. A new[]-allocated NUL-terminated text the caller frees with delete[]; null when
    // the layer is not configured, the URL is not absolute or the mode is none of ParsingMode.
    wchar_t* SignRequest(const wchar_t* url, const RequestParam* params, int paramCount, HttpMethod method,
                         ParsingMode mode, const wchar_t* token, const wchar_t* tokenSecret,
                         ScrambleCallback scrambler) const;

    // Why the last Login, Logout, SetConfiguration or RestoreLogin failed.
    QString LastError() const;

private:
    WebServicesManager();
    ~WebServicesManager();
    WebServicesManager(const WebServicesManager&) = delete;
    WebServicesManager& operator=(const WebServicesManager&) = delete;

    // Field 0 e-mail, 1 user id, 2 login name, 3 first name, 4 last name.
    bool CopyIdentity(int field, wchar_t* buffer, int size) const;

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Quorvane::WebServices
