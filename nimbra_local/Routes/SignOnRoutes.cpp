/*
 * Opens and ends sign-on sessions. The POST route reads a name and password from JSON or form
 * data, checks them against the stored salted hash and stores a session with a fresh random token
 * and secret. It is open to anyone, since a client has no session yet, while the DELETE route
 * needs an identified caller because it ends the session of that caller's token. Refusals are
 * written straight into the reply, each followed by a return.
 */
#include "nimbra_local/Routes/SignOnRoutes.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ErrorReply.h"
#include "nimbra_local/Http/Router.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

namespace nimbra {

namespace {

// Returns the first field whose decoded name matches: for "username=a%40b&password=x", "username"
// gives "a@b". A missing field and an empty value both give an empty string.
std::string formField(const std::string& body, const std::string& name)
{
    size_t start = 0;
    // start may equal the size, for an empty body or after a trailing '&'; substr then gives an
    // empty field. After the last field start is size + 1, which ends the loop.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string field = body.substr(start, end - start);
        const size_t eq = field.find('=');
        if (eq != std::string::npos && PercentDecode(field.substr(0, eq), true) == name) {
            return PercentDecode(field.substr(eq + 1), true);
        }
        start = end + 1;
    }
    return std::string();
}

} // namespace

void SignOnRoutes::Register(Router& router)
{
    ServiceContext& context = m_context;
    router.Add(
        "POST", "/sso/token", Access::Anyone, BodyKind::Any,
        [&context](ServiceRequest& request, ServiceReply& reply) {
            std::string login;
            std::string password;
            if (request.MediaType() == "application/json") {
                // The false argument turns parse errors into a discarded value instead of an
                // exception.
                const auto body = nlohmann::json::parse(request.body, nullptr, false);
                if (body.is_discarded() || !body.is_object()) {
                    ErrorReply::Json(reply, 400, kErrorJson, "The request body is not a JSON object.");
                    return;
                }
                login = body.value("LoginName", std::string());
                password = body.value("Password", std::string());
            } else {
                login = formField(request.body, "username");
                password = formField(request.body, "password");
            }
            if (login.empty() || password.empty()) {
                ErrorReply::Json(reply, 400, kErrorInvalidArgument, "A user name and a password are needed.");
                return;
            }
            // A user signs in with the login name or the e-mail address.
            std::optional<UserRecord> user = context.store.FindUserByLogin(login);
            // The login name takes precedence; the e-mail lookup runs only if that fails and the
            // text holds an '@'.
            if (!user && login.find('@') != std::string::npos) {
                user = context.store.FindUserByEmail(login);
            }
            // An unknown user and a user without a password both leave this empty, and so get the
            // same answer as a wrong password.
            const std::optional<PasswordRecord> stored =
                user ? context.store.FindPassword(user->userId) : std::optional<PasswordRecord>();
            // The test for stored must come first, as the hash check reads through it. A stored
            // password also implies a user, which the code below relies on.
            if (!stored ||
                !ConstantTimeEquals(PasswordHash(password, stored->salt, stored->iterations), stored->hash)) {
                ErrorReply::Json(reply, 403, kErrorNoPermission,
                                 "The user name or the password is not correct.");
                return;
            }
            SessionRecord session;
            session.token = RandomHex(16);
            session.secret = RandomHex(16);
            session.userId = user->userId;
            session.createdAt = NowSeconds();
            // Both times come from one clock reading, so they differ by exactly the session
            // lifetime.
            session.expiresAt = session.createdAt + context.sessionLifetime;
            context.store.PutSession(session);

            nlohmann::ordered_json answer;
            answer["AccessToken"] = session.token;
            answer["AccessTokenSecret"] = session.secret;
            answer["UserId"] = std::to_string(user->userId);
            answer["LoginUserName"] = user->loginName;
            answer["UserEmail"] = user->email;
            answer["FirstName"] = user->firstName;
            answer["LastName"] = user->lastName;
            answer["ExpiresAt"] = FormatUtc(session.expiresAt);
            reply.SetJson(answer);
        });
    router.Add("DELETE", "/sso/token", Access::Caller, BodyKind::Any,
               [&context](ServiceRequest& request, ServiceReply& reply) {
                   // Reading the caller here relies on the route's Access::Caller.
                   context.store.DeleteSession(request.caller->token);
                   reply.SetJson(nlohmann::ordered_json::object());
               });
}

} // namespace nimbra
