#pragma once
// Checks a signed "Authorization: OAuth ..." header (HMAC-SHA1, RFC 5849): the consumer and the
// session token must be known, the timestamp within the allowed skew of the service's clock, the
// nonce not seen before within twice that skew, and the signature right.
//
// The signature base string covers the method, "https://" with the Host header (lower case, port
// 443 left out) and the raw request path, and the oauth_* parameters with the query items. Form
// bodies are not covered: the sign-on layer signs without request parameters.
//
// Thread-safe: the nonce memory has its own lock.

#include "nimbra_local/Store/StoreRecords.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace nimbra {

class Store;
struct ServiceRequest;

class OAuthVerifier
{
public:
    enum class Outcome
    {
        Verified,
        // The token is unknown or its session has expired (answered with 401).
        UnknownSession,
        // Anything else wrong with the header (answered with 403).
        Refused,
    };
    struct Result
    {
        Outcome outcome = Outcome::Refused;
        SessionRecord session;
        std::string reason;
    };

    explicit OAuthVerifier(Store& store, int64_t allowedSkewSeconds = 300);

    Result Verify(const ServiceRequest& request, const std::string& authorization);

    // The parameters of an "OAuth k="v", ..." header, percent-decoded; false when it is not one.
    static bool ParseHeader(const std::string& header, std::multimap<std::string, std::string>& params);
    // RFC 5849 3.4.1: METHOD&enc(base URI)&enc(sorted, encoded "name=value" pairs joined by "&").
    static std::string BaseString(const std::string& method, const std::string& baseUri,
                                  const std::multimap<std::string, std::string>& params);
    // Base64 of HMAC-SHA1 under enc(consumer secret)&enc(token secret).
    static std::string Signature(const std::string& baseString, const std::string& consumerSecret,
                                 const std::string& tokenSecret);

private:
    bool rememberNonce(const std::string& key, int64_t now);

    Store& m_store;
    int64_t m_skew;
    std::mutex m_nonceMutex;
    std::map<std::string, int64_t> m_nonces;
};

} // namespace nimbra
