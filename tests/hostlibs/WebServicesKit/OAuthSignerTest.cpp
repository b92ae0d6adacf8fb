// Signatures against the published examples of RFC 5849.

#include "WebServicesKit/OAuthSigner.h"

#include <gtest/gtest.h>

namespace {

using Quorvane::WebServices::OAuthSigner;

TEST(OAuthSigner, SignsTheRfcExampleRequest)
{
    // RFC 5849, 1.2: the photo request of the printer.
    const QUrl url(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
    OAuthSigner::Params params = OAuthSigner::ParseForm(url.query(QUrl::FullyEncoded).toLatin1());
    params += OAuthSigner::Params{{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                  {"oauth_token", "nnch734d00sl2jdk"},
                                  {"oauth_signature_method", "HMAC-SHA1"},
                                  {"oauth_timestamp", "137131202"},
                                  {"oauth_nonce", "chapoH"}};
    const QByteArray base = OAuthSigner::BaseString("GET", url, params);
    EXPECT_EQ(base,
              QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_"
                         "key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%"
                         "26oauth_timestamp%3D137131202%26oauth_token%3Dnnch734d00sl2jdk%26size%3Doriginal"));
    EXPECT_EQ(OAuthSigner::Signature(base, "kd94hf93k423kf44", "pfkkdhi9sl3r4s00"),
              QByteArray("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
}

TEST(OAuthSigner, BaseStringEncodesQueryAndFormParametersAsTheRfcDoes)
{
    // RFC 5849, 3.4.1.1: repeated names, encoded query values, "+" in the form body, empty values.
    const QUrl url(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
    OAuthSigner::Params params = OAuthSigner::ParseForm(url.query(QUrl::FullyEncoded).toLatin1());
    params += OAuthSigner::ParseForm("c2&a3=2+q");
    params += OAuthSigner::Params{{"oauth_consumer_key", "9djdj82h48djs9d2"},
                                  {"oauth_token", "kkk9d7dh3k39sjv7"},
                                  {"oauth_signature_method", "HMAC-SHA1"},
                                  {"oauth_timestamp", "137131201"},
                                  {"oauth_nonce", "7d8f3e4a"}};
    EXPECT_EQ(
        OAuthSigner::BaseString("POST", url, params),
        QByteArray(
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
            "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8"
            "f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkk"
            "k9d7dh3k39sjv7"));
}

TEST(OAuthSigner, BaseUriDropsDefaultPortsQueryAndCase)
{
    const struct
    {
        const char* url;
        const char* expected;
    } cases[] = {
        {"HTTPS://Example.NET:443/r%20v/X?id=123", "https://example.net/r%20v/X"},
        {"http://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://127.0.0.1:8443/api", "https://127.0.0.1:8443/api"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(OAuthSigner::BaseUri(QUrl(QString::fromLatin1(c.url))), QByteArray(c.expected));
    }
}

TEST(OAuthSigner, HeaderCarriesTheProtocolParametersAndTheSignatureOverThem)
{
    const OAuthSigner::Credentials credentials{"key", "secret", "tok en", "token-secret"};
    const QUrl url(QStringLiteral("https://127.0.0.1:9443/dev/echo?a=1"));
    const QByteArray header =
        OAuthSigner::AuthorizationHeader("GET", url, {}, true, credentials, "n1", 1700000000);
    EXPECT_TRUE(header.startsWith("OAuth oauth_consumer_key=\"key\", oauth_nonce=\"n1\", "
                                  "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1700000000\", "
                                  "oauth_token=\"tok%20en\", oauth_version=\"1.0\", oauth_signature=\""))
        << header.constData();

    OAuthSigner::Params signedParams = OAuthSigner::ProtocolParams(credentials, "n1", 1700000000);
    signedParams.append(qMakePair(QByteArray("a"), QByteArray("1")));
    const QByteArray expected =
        OAuthSigner::Signature(OAuthSigner::BaseString("GET", url, signedParams), "secret", "token-secret");
    EXPECT_TRUE(header.endsWith("oauth_signature=\"" + OAuthSigner::Encode(expected) + '"'));
    // Leaving the query out changes the signature.
    EXPECT_NE(header, OAuthSigner::AuthorizationHeader("GET", url, {}, false, credentials, "n1", 1700000000));
}

} // namespace
