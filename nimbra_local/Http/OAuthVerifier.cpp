/*
 * Decides whether a signed request is genuine by computing its signature again from the stored
 * secrets. Verify parses the header into a multimap, checks the parameters, looks up the consumer
 * and the session, checks the timestamp, then builds the base string and compares signatures. The
 * nonce is recorded last, once the signature has matched. The map of used nonces is the only state
 * that Verify changes in this class, and it has its own mutex.
 */
#include "nimbra_local/Http/OAuthVerifier.h"

#include "nimbra_local/Http/AsciiCase.h"
#include "nimbra_local/Http/Clock.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ServiceRequest.h"
#include "nimbra_local/Store/Store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <vector>

namespace nimbra {

namespace {

std::string baseUri(const ServiceRequest& request)
{
    std::string host = AsciiCase::Lower(request.Header("Host"));
    if (host.size() > 4 && host.compare(host.size() - 4, 4, ":443") == 0) {
        host.resize(host.size() - 4);
    }
    return "https://" + host + request.target.substr(0, request.target.find('?'));
}

} // namespace

OAuthVerifier::OAuthVerifier(Store& store, int64_t allowedSkewSeconds)
    : m_store(store), m_skew(allowedSkewSeconds)
{
}

bool OAuthVerifier::ParseHeader(const std::string& header, std::multimap<std::string, std::string>& params)
{
    params.clear();
    size_t pos = header.find_first_not_of(' ');
    // The six characters include the blank after the scheme word, so a longer word that merely
    // starts with "oauth" is turned away.
    if (pos == std::string::npos || AsciiCase::Lower(header.substr(pos, 6)) != "oauth ") {
        return false;
    }
    pos += 6;
    while (pos < header.size()) {
        // Commas and blanks are skipped in any mix, so a trailing comma ends the loop without an
        // error.
        pos = header.find_first_not_of(" ,", pos);
        if (pos == std::string::npos) {
            break;
        }
        const size_t eq = header.find('=', pos);
        if (eq == std::string::npos || eq + 1 >= header.size() || header[eq + 1] != '"') {
            return false;
        }
        const size_t close = header.find('"', eq + 2);
        if (close == std::string::npos) {
            return false;
        }
        const std::string name = PercentDecode(header.substr(pos, eq - pos));
        // RFC 5849 leaves realm out of the signature, so it never enters the map. A header holding
        // nothing but a realm therefore ends up empty and returns false.
        if (name != "realm") {
            params.emplace(name, PercentDecode(header.substr(eq + 2, close - eq - 2)));
        }
        pos = close + 1;
    }
    return !params.empty();
}

std::string OAuthVerifier::BaseString(const std::string& method, const std::string& uri,
                                      const std::multimap<std::string, std::string>& params)
{
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [name, value] : params) {
        if (name != "oauth_signature") {
            encoded.emplace_back(PercentEncode(name), PercentEncode(value));
        }
    }
    // Sorting comes after encoding, as the RFC orders by the encoded bytes. Pairs compare by name
    // and then by value, which also fixes the order of repeated names.
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [name, value] : encoded) {
        if (!joined.empty()) {
            joined += '&';
        }
        joined += name + '=' + value;
    }
    std::string upper = method;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The joined list is encoded a second time as a whole: a=1 and b=2 join to "a=1&b=2" and go in
    // as "a%3D1%26b%3D2". That leaves the two plain '&' as the only separators.
    return upper + '&' + PercentEncode(uri) + '&' + PercentEncode(joined);
}

std::string OAuthVerifier::Signature(const std::string& baseString, const std::string& consumerSecret,
                                     const std::string& tokenSecret)
{
    // The '&' stays even when a secret is empty, and encoding each secret keeps an '&' inside it
    // from passing for the separator.
    return Base64Encode(
        HmacSha1(PercentEncode(consumerSecret) + '&' + PercentEncode(tokenSecret), baseString));
}

bool OAuthVerifier::rememberNonce(const std::string& key, int64_t now)
{
    std::lock_guard<std::mutex> lock(m_nonceMutex);
    for (auto it = m_nonces.begin(); it != m_nonces.end();) {
        // A stamp may lie a full skew ahead or behind. With 300 seconds, a request first seen 300
        // early still passes the timestamp check 600 seconds later, so its nonce must last that
        // long; it is dropped only past 600.
        it = now - it->second > 2 * m_skew ? m_nonces.erase(it) : std::next(it);
    }
    // emplace leaves an existing entry alone and reports false, which marks the repeat.
    return m_nonces.emplace(key, now).second;
}

OAuthVerifier::Result OAuthVerifier::Verify(const ServiceRequest& request, const std::string& authorization)
{
    // Starts out as Refused, so an early return needs to set only a reason, except for the unknown
    // session.
    Result result;
    std::multimap<std::string, std::string> params;
    if (!ParseHeader(authorization, params)) {
        result.reason = "The Authorization header is not a signed header.";
        return result;
    }
    auto one = [&](const char* name) {
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    };
    for (const char* required : {"oauth_consumer_key", "oauth_token", "oauth_signature_method",
                                 "oauth_timestamp", "oauth_nonce", "oauth_signature"}) {
        // A repeated parameter is refused as well as a missing one, since the lookup above would
        // pick just one of its values.
        if (params.count(required) != 1) {
            result.reason = std::string("The signed header needs exactly one ") + required + ".";
            return result;
        }
    }
    if (one("oauth_signature_method") != "HMAC-SHA1" ||
        (params.count("oauth_version") && one("oauth_version") != "1.0")) {
        result.reason = "Only HMAC-SHA1 signatures of version 1.0 are accepted.";
        return result;
    }
    const std::optional<std::string> consumerSecret = m_store.FindConsumerSecret(one("oauth_consumer_key"));
    if (!consumerSecret) {
        result.reason = "The consumer key is not known.";
        return result;
    }
    const std::optional<SessionRecord> session = m_store.FindSession(one("oauth_token"));
    const int64_t now = NowSeconds();
    if (!session || session->expired || session->expiresAt <= now) {
        result.outcome = Outcome::UnknownSession;
        result.reason = "The session has expired or is not known.";
        return result;
    }
    const std::string timestampText = one("oauth_timestamp");
    // The order matters: at most 12 digits and nothing else reach stoll, so it can neither throw
    // nor overflow.
    if (timestampText.empty() || timestampText.size() > 12 ||
        timestampText.find_first_not_of("0123456789") != std::string::npos ||
        std::llabs(std::stoll(timestampText) - now) > m_skew) {
        result.reason = "The signature's timestamp is too far from the service's clock.";
        return result;
    }
    // The client signed the query items together with the header's parameters, so they have to be
    // in the map before the base string is built.
    for (const auto& item : request.query) {
        params.emplace(item.first, item.second);
    }
    const std::string expected =
        Signature(BaseString(request.method, baseUri(request), params), *consumerSecret, session->secret);
    if (!ConstantTimeEquals(expected, one("oauth_signature"))) {
        result.reason = "The signature does not match the request.";
        return result;
    }
    // Recorded only after the signature matched, so a badly signed request cannot use up a nonce
    // or fill the map. The line breaks keep the parts of the key apart.
    if (!rememberNonce(one("oauth_consumer_key") + '\n' + one("oauth_token") + '\n' + timestampText + '\n' +
                           one("oauth_nonce"),
                       now)) {
        result.reason = "The signed request was already used.";
        return result;
    }
    result.outcome = Outcome::Verified;
    result.session = *session;
    return result;
}

} // namespace nimbra
