#pragma once
// OAuth 1.0a request signatures with HMAC-SHA1 (RFC 5849, section 3.4).
//
// The base string covers the method, the base URI (scheme and host in lower case, the default
// port left out, the path as sent, no query or fragment) and the sorted, encoded parameters: the
// query items (unless left out), the form parameters given, and the oauth_* protocol parameters.
// Encoding is RFC 3986 percent-encoding of everything but unreserved characters. Pure functions:
// any thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace Quorvane::WebServices {

class OAuthSigner
{
public:
    using Params = QList<QPair<QByteArray, QByteArray>>;

    struct Credentials
    {
        QByteArray consumerKey;
        QByteArray consumerSecret;
        QByteArray token;
        QByteArray tokenSecret;
    };

    // RFC 3986 percent-encoding (section 3.6 of RFC 5849).
    static QByteArray Encode(const QByteArray& text);
    // Name-value pairs of an encoded query or form text; "+" reads as a blank.
    static Params ParseForm(const QByteArray& encoded);
    // "https://host[:port]/path" of the URL as signed.
    static QByteArray BaseUri(const QUrl& url);
    static QByteArray BaseString(const QByteArray& method, const QUrl& url, const Params& params);
    // Base64 of HMAC-SHA1 over the base string under enc(consumer secret)&enc(token secret).
    static QByteArray Signature(const QByteArray& baseString, const QByteArray& consumerSecret,
                                const QByteArray& tokenSecret);

    // The protocol parameters (consumer key, nonce, "HMAC-SHA1", timestamp, token when there is
    // one, version "1.0") of one request.
    static Params ProtocolParams(const Credentials& credentials, const QByteArray& nonce, qint64 timestamp);
    // The "Authorization" value "OAuth name=\"value\", ..., oauth_signature=\"...\"" for the
    // request: protocol params, query items when signQuery, and formParams.
    static QByteArray AuthorizationHeader(const QByteArray& method, const QUrl& url, const Params& formParams,
                                          bool signQuery, const Credentials& credentials,
                                          const QByteArray& nonce, qint64 timestamp);

private:
    OAuthSigner() = delete;
};

} // namespace Quorvane::WebServices
