/*
 * Turns the credentials of a request into a stored user, or into an outcome that says why there is
 * none. The kinds of credentials are tried in turn, and the first that carries a token decides:
 * when it fails, the later ones are not tried. The two unsigned kinds are reduced to a token and a
 * secret and meet in fromSession, while the signed kind gets its session from the verifier and
 * needs only the user looked up. The store and the verifier are held by reference and must outlive
 * the object.
 */
#include "nimbra_local/Http/CallerIdentity.h"

#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/OAuthVerifier.h"
#include "nimbra_local/Store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace nimbra {

namespace {

// The scheme matches in any letter case but must be followed by a blank, so "basic abc" matches
// "Basic" and "Basically abc" does not. The size test comes first and keeps value[n] in range.
bool startsWithScheme(const std::string& value, const char* scheme)
{
    const size_t n = std::char_traits<char>::length(scheme);
    if (value.size() <= n || value[n] != ' ') {
        return false;
    }
    return std::equal(scheme, scheme + n, value.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

CallerIdentity::CallerIdentity(Store& store, OAuthVerifier& verifier) : m_store(store), m_verifier(verifier)
{
}

// Starts from the failed result and replaces it only when all checks pass, so an unknown token, a
// wrong secret, an expired session and a missing user give the same answer.
CallerIdentity::Result CallerIdentity::fromSession(const std::string& token, const std::string& secret,
                                                   const char* via)
{
    Result result;
    result.outcome = Outcome::UnknownSession;
    result.message = "The session has expired or is not known.";
    const std::optional<SessionRecord> session = m_store.FindSession(token);
    // A session ends at the very second of expiresAt. The test for an empty session must stay
    // first, as the others dereference it.
    if (!session || session->expired || session->expiresAt <= NowSeconds() ||
        !ConstantTimeEquals(session->secret, secret)) {
        return result;
    }
    const std::optional<UserRecord> user = m_store.FindUser(session->userId);
    if (!user) {
        return result;
    }
    result.outcome = Outcome::Known;
    result.message.clear();
    result.caller = {user->userId, user->loginName, token, via};
    return result;
}

CallerIdentity::Result CallerIdentity::Identify(const ServiceRequest& request)
{
    const std::string authorization = request.Header("Authorization");
    if (startsWithScheme(authorization, "OAuth")) {
        const OAuthVerifier::Result verified = m_verifier.Verify(request, authorization);
        Result result;
        result.message = verified.reason;
        if (verified.outcome == OAuthVerifier::Outcome::UnknownSession) {
            result.outcome = Outcome::UnknownSession;
            return result;
        }
        if (verified.outcome == OAuthVerifier::Outcome::Refused) {
            result.outcome = Outcome::Refused;
            return result;
        }
        const std::optional<UserRecord> user = m_store.FindUser(verified.session.userId);
        if (!user) {
            result.outcome = Outcome::UnknownSession;
            return result;
        }
        result.outcome = Outcome::Known;
        result.caller = {user->userId, user->loginName, verified.session.token, "Signed"};
        return result;
    }
    const std::string clientInfo = request.Header("X-YMR-ClientInfo");
    if (!clientInfo.empty()) {
        // With the last argument false, broken JSON gives a discarded value instead of an
        // exception.
        const auto info = nlohmann::json::parse(clientInfo, nullptr, false);
        if (info.is_discarded() || !info.is_object()) {
            Result result;
            result.outcome = Outcome::Malformed;
            result.message = "The X-YMR-ClientInfo header is not a JSON object.";
            return result;
        }
        // A missing key and a value that is not a string both read as empty, so a numeric TokenKey
        // counts as no token.
        const auto text = [&](const char* key) {
            const auto it = info.find(key);
            return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const std::string token = text("TokenKey");
        if (!token.empty()) {
            return fromSession(token, text("TokenSecret"), "ClientInfo");
        }
    }
    if (startsWithScheme(authorization, "Basic")) {
        // Skips the five letters of the scheme and its blank; the match above guarantees that both
        // are there.
        const std::string decoded = Base64Decode(authorization.substr(6));
        // The first colon ends the user name, so the secret may itself hold colons. The token
        // follows the last dot: "acme..42.abc:s" gives token "abc" and secret "s". Text that does
        // not decode is empty, has no colon and is turned down below.
        const size_t colon = decoded.find(':');
        const std::string user = decoded.substr(0, colon);
        const size_t dot = user.rfind('.');
        if (colon == std::string::npos || dot == std::string::npos) {
            Result result;
            result.outcome = Outcome::UnknownSession;
            result.message = "The credentials name no session.";
            return result;
        }
        return fromSession(user.substr(dot + 1), decoded.substr(colon + 1), "Basic");
    }
    return Result();
}

} // namespace nimbra
