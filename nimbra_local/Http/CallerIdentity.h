#pragma once
// Finds who sent a request, from the first of these that the request carries:
//   1. a signed "Authorization: OAuth ..." header (OAuthVerifier);
//   2. the "X-YMR-ClientInfo" header, a JSON object whose "TokenKey" and "TokenSecret" are the
//      session's access-token pair (a header without tokens counts as absent);
//   3. "Authorization: Basic" credentials, sent after a 401 challenge: the user name ends with
//      ".<access token>" (the git form "<account>..<user id>.<token>"), the password is the token
//      secret. Clients keep sending them once challenged, beside the client-info header.
// Without any of them the request is anonymous. Thread-safe.

#include "nimbra_local/Http/ServiceRequest.h"

#include <string>

namespace nimbra {

class OAuthVerifier;
class Store;

class CallerIdentity
{
public:
    enum class Outcome
    {
        Anonymous,
        Known,
        // The token is unknown, its secret wrong or its session expired: 401.
        UnknownSession,
        // A signed header that fails its checks: 403.
        Refused,
        // A client-info header that is not a JSON object: 400.
        Malformed,
    };
    struct Result
    {
        Outcome outcome = Outcome::Anonymous;
        Caller caller;
        std::string message;
    };

    CallerIdentity(Store& store, OAuthVerifier& verifier);

    Result Identify(const ServiceRequest& request);

private:
    Result fromSession(const std::string& token, const std::string& secret, const char* via);

    Store& m_store;
    OAuthVerifier& m_verifier;
};

} // namespace nimbra
