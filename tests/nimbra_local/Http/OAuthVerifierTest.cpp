/*
 * Checks OAuth 1.0 request signing from the parts up to the whole. The first test takes the static
 * helpers through fixed values: parameters become a base string, the base string becomes a
 * signature, and an Authorization header is split back into its parameters. The second test sends
 * whole requests through a verifier that reads a temporary SQLite store, which must hold the
 * consumer and the sessions first. One verifier takes the table of cases in order, because the
 * replay case depends on the one before it.
 */
#include "nimbra_local/Http/OAuthVerifier.h"
#include "nimbra_local/Http/ServiceRequest.h"
#include "nimbra_local/Store/SqliteStore.h"

#include "support/OAuthTestSigner.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using nimbra::OAuthVerifier;

// The published OAuth 1.0 HMAC-SHA1 example (photos.example.net).
TEST(OAuthVerifier, SignsTheKnownExample)
{
    const std::multimap<std::string, std::string> params = {
        {"file", "vacation.jpg"},
        {"size", "original"},
        {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "1191242096"},
        {"oauth_nonce", "kllo9940pd9333jh"},
        {"oauth_version", "1.0"},
        {"oauth_signature", "left out of the base string"},
    };
    // The method goes in as "get" and comes out as GET, and the signature entry is dropped, since
    // a signature cannot cover itself. The three parts are joined by a bare &, while separators
    // inside the parameter list are encoded: file=vacation.jpg& becomes file%3Dvacation.jpg%26.
    const std::string base = OAuthVerifier::BaseString("get", "http://photos.example.net/photos", params);
    EXPECT_EQ(base,
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
              "dpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26"
              "oauth_timestamp%3D1191242096%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26"
              "size%3Doriginal");
    // The consumer's secret comes before the token's; swapped, they would give another HMAC key.
    EXPECT_EQ(OAuthVerifier::Signature(base, "kd94hf93k423kf44", "pfsferu6ol9j7j98"),
              "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");

    std::multimap<std::string, std::string> parsed;
    ASSERT_TRUE(OAuthVerifier::ParseHeader(
        R"(OAuth realm="Photos", oauth_token="a%20b", oauth_nonce="n",oauth_signature="x%2By%3D")", parsed));
    // Four fields go in and three come out: realm is not a signed parameter. Values are
    // percent-decoded, and the space after a comma is optional.
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed.find("oauth_token")->second, "a b");
    EXPECT_EQ(parsed.find("oauth_signature")->second, "x+y=");
    EXPECT_FALSE(OAuthVerifier::ParseHeader("Basic dXNlcjpwYXNz", parsed));
    EXPECT_FALSE(OAuthVerifier::ParseHeader(R"(OAuth oauth_token="unclosed)", parsed));
}

// Verification against a real store, with requests signed by the test signer (an independent
// implementation of the same rules).
TEST(OAuthVerifier, AcceptsOnlyFreshCorrectSignaturesOfLiveSessions)
{
    QTemporaryDir dir;
    nimbra::SqliteStore store(dir.filePath(QStringLiteral("s.sqlite")).toStdString());
    store.PutUser({5, "u", "", "", ""}, {"salt", "hash", 1});
    store.PutConsumer("test-consumer", "test-consumer-secret");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    store.PutSession({"live", "live-secret", 5, now, now + 3600, false});
    // Ended one second ago. Its signer below uses the matching secret, so only the expiry can make
    // that case fail.
    store.PutSession({"old", "old-secret", 5, now - 7200, now - 1, false});

    ymrtest::OAuthTestSigner signer;
    signer.token = "live";
    signer.tokenSecret = "live-secret";
    const QUrl url(QStringLiteral("https://127.0.0.1:8443/api/x%20y?b=2&a=1"));
    auto request = [](const std::string& method, const std::string& target, const QString& authorization) {
        nimbra::ServiceRequest r;
        r.method = method;
        r.target = target;
        r.headers = {{"Host", "127.0.0.1:8443"}, {"Authorization", authorization.toStdString()}};
        // Fixed and already decoded, whatever the target holds; the cases differ in method, path
        // and header only.
        r.query = {{"b", "2"}, {"a", "1"}};
        return r;
    };
    // Signs a PUT of url whatever request the result is put into, so the cases with POST or
    // another path carry a signature made for something else.
    auto signedWith = [&](ymrtest::OAuthTestSigner s, qint64 timestamp = 0) {
        return s.Sign("PUT", url, QByteArray(), timestamp);
    };
    ymrtest::OAuthTestSigner otherConsumer = signer;
    otherConsumer.consumerKey = "nobody";
    ymrtest::OAuthTestSigner unknownToken = signer;
    unknownToken.token = "nothing";
    ymrtest::OAuthTestSigner expired = signer;
    expired.token = "old";
    expired.tokenSecret = "old-secret";
    ymrtest::OAuthTestSigner wrongSecret = signer;
    wrongSecret.tokenSecret = "guess";

    // Signed once for the first two cases, which therefore share a nonce. The others sign afresh,
    // or they could be refused as replays without their own fault being tested.
    const QString good = signedWith(signer);
    using O = OAuthVerifier::Outcome;
    // A token without a live session gives UnknownSession, apart from the Refused of a bad
    // signature, nonce, timestamp or consumer.
    const struct
    {
        const char* name;
        nimbra::ServiceRequest request;
        O outcome;
    } cases[] = {
        {"correct", request("PUT", "/api/x%20y?b=2&a=1", good), O::Verified},
        {"the same nonce again", request("PUT", "/api/x%20y?b=2&a=1", good), O::Refused},
        {"another method", request("POST", "/api/x%20y?b=2&a=1", signedWith(signer)), O::Refused},
        {"another path", request("PUT", "/api/x%20z?b=2&a=1", signedWith(signer)), O::Refused},
        {"wrong token secret", request("PUT", "/api/x%20y?b=2&a=1", signedWith(wrongSecret)), O::Refused},
        {"unknown consumer", request("PUT", "/api/x%20y?b=2&a=1", signedWith(otherConsumer)), O::Refused},
        {"timestamp ten minutes old", request("PUT", "/api/x%20y?b=2&a=1", signedWith(signer, now - 600)),
         O::Refused},
        {"unknown token", request("PUT", "/api/x%20y?b=2&a=1", signedWith(unknownToken)), O::UnknownSession},
        {"expired session", request("PUT", "/api/x%20y?b=2&a=1", signedWith(expired)), O::UnknownSession},
    };
    OAuthVerifier verifier(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OAuthVerifier::Result result = verifier.Verify(c.request, c.request.Header("Authorization"));
        EXPECT_EQ(result.outcome, c.outcome) << result.reason;
        if (c.outcome == O::Verified) {
            EXPECT_EQ(result.session.userId, 5);
        }
    }
}

} // namespace
