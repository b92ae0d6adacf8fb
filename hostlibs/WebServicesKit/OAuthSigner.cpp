/*
 * Builds the OAuth 1.0a Authorization header of a request from its method, URL, parameters and
 * secrets. AuthorizationHeader makes the protocol parameters, adds the form and query items and
 * passes them through BaseString and Signature; the other methods are steps on that path. No state
 * is kept: nonce and timestamp come from the caller, so the same input gives the same header.
 */
#include "WebServicesKit/OAuthSigner.h"

#include <QMessageAuthenticationCode>

#include <algorithm>

namespace Quorvane::WebServices {

QByteArray OAuthSigner::Encode(const QByteArray& text)
{
    // Qt leaves exactly the unreserved set ALPHA, DIGIT, "-", ".", "_", "~" as it is.
    return text.toPercentEncoding();
}

OAuthSigner::Params OAuthSigner::ParseForm(const QByteArray& encoded)
{
    Params params;
    for (const QByteArray& item : encoded.split('&')) {
        if (item.isEmpty()) {
            continue;
        }
        // Splits at the first "=": "a=1&b&&c=x=y" gives a with "1", b with an empty value and c
        // with "x=y", and the empty item is skipped.
        const int eq = item.indexOf('=');
        QByteArray name = eq < 0 ? item : item.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
        // Done before decoding, so that an encoded plus, "%2B", still comes out as "+" and not as
        // a blank.
        name.replace('+', ' ');
        value.replace('+', ' ');
        params.append({QByteArray::fromPercentEncoding(name), QByteArray::fromPercentEncoding(value)});
    }
    return params;
}

QByteArray OAuthSigner::BaseUri(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QByteArray uri = scheme.toLatin1() + "://" + url.host(QUrl::FullyEncoded).toLower().toLatin1();
    const int port = url.port();
    // QUrl::port gives -1 when the URL names no port. With https, 443 is left out while 8443 is
    // added as ":8443".
    const bool defaultPort = port < 0 || (scheme == QLatin1String("https") && port == 443) ||
                             (scheme == QLatin1String("http") && port == 80);
    if (!defaultPort) {
        uri += ':' + QByteArray::number(port);
    }
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    return uri + (path.isEmpty() ? QByteArray("/") : path);
}

QByteArray OAuthSigner::BaseString(const QByteArray& method, const QUrl& url, const Params& params)
{
    Params encoded;
    encoded.reserve(params.size());
    for (const auto& p : params) {
        encoded.append({Encode(p.first), Encode(p.second)});
    }
    // Sorted after encoding, by name and then by value, because the service has to arrive at the
    // same order to check the signature.
    std::sort(encoded.begin(), encoded.end());
    QByteArray joined;
    for (const auto& p : encoded) {
        if (!joined.isEmpty()) {
            joined += '&';
        }
        joined += p.first + '=' + p.second;
    }
    // The parameters are encoded a second time here: the value "x y" is "x%20y" in joined and
    // "x%2520y" in the result.
    return method.toUpper() + '&' + Encode(BaseUri(url)) + '&' + Encode(joined);
}

QByteArray OAuthSigner::Signature(const QByteArray& baseString, const QByteArray& consumerSecret,
                                  const QByteArray& tokenSecret)
{
    // The "&" stays even without a token secret: the consumer secret "abc" alone gives the key
    // "abc&".
    return QMessageAuthenticationCode::hash(baseString, Encode(consumerSecret) + '&' + Encode(tokenSecret),
                                            QCryptographicHash::Sha1)
        .toBase64();
}

OAuthSigner::Params OAuthSigner::ProtocolParams(const Credentials& credentials, const QByteArray& nonce,
                                                qint64 timestamp)
{
    Params params{{"oauth_consumer_key", credentials.consumerKey},
                  {"oauth_nonce", nonce},
                  {"oauth_signature_method", "HMAC-SHA1"},
                  {"oauth_timestamp", QByteArray::number(timestamp)}};
    if (!credentials.token.isEmpty()) {
        params.append(qMakePair(QByteArray("oauth_token"), credentials.token));
    }
    params.append(qMakePair(QByteArray("oauth_version"), QByteArray("1.0")));
    return params;
}

QByteArray OAuthSigner::AuthorizationHeader(const QByteArray& method, const QUrl& url,
                                            const Params& formParams, bool signQuery,
                                            const Credentials& credentials, const QByteArray& nonce,
                                            qint64 timestamp)
{
    const Params protocol = ProtocolParams(credentials, nonce, timestamp);
    // Form and query items enter the signature but not the header, so the request itself has to
    // carry them.
    Params all = protocol + formParams;
    if (signQuery) {
        all += ParseForm(url.query(QUrl::FullyEncoded).toLatin1());
    }
    const QByteArray signature =
        Signature(BaseString(method, url, all), credentials.consumerSecret, credentials.tokenSecret);
    QByteArray header = "OAuth ";
    for (const auto& p : protocol) {
        header += p.first + "=\"" + Encode(p.second) + "\", ";
    }
    // Encoded because Base64 can contain "+", "/" and "=".
    return header + "oauth_signature=\"" + Encode(signature) + '"';
}

} // namespace Quorvane::WebServices
