#pragma once
// Signs requests as the sign-on layer does (OAuth 1.0a, HMAC-SHA1) so that tests can send signed
// requests before and apart from the sign-on layer itself: the base string covers the method, the
// URL without user info and query (port 443 left out), and the oauth_* parameters with the query
// items; no body parameters.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ymrtest {

struct OAuthTestSigner
{
    QByteArray consumerKey = "test-consumer";
    QByteArray consumerSecret = "test-consumer-secret";
    QByteArray token;
    QByteArray tokenSecret;

    // The "Authorization" value; nonce and timestamp fresh unless given.
    QString Sign(const QByteArray& method, const QUrl& url, const QByteArray& nonce = QByteArray(),
                 qint64 timestamp = 0) const;
};

} // namespace ymrtest
