/*
 * Builds an Authorization header value in one pass through two parameter lists. The raw list feeds
 * the header; an encoded, sorted copy feeds the base string, whose HMAC becomes the signature. A
 * fixed nonce and timestamp give the same header for the same input.
 */
#include "support/OAuthTestSigner.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <utility>
#include <vector>

namespace ymrtest {

namespace {

QByteArray enc(const QByteArray& text)
{
    // Leaves only letters, digits and "-._~" bare, the set OAuth requires.
    return text.toPercentEncoding();
}

} // namespace

QString OAuthTestSigner::Sign(const QByteArray& method, const QUrl& url, const QByteArray& nonceIn,
                              qint64 timestampIn) const
{
    const QByteArray nonce = nonceIn.isEmpty() ? QUuid::createUuid().toByteArray(QUuid::Id128) : nonceIn;
    // Zero stands for the current time, so a timestamp of 0 can't be signed.
    const QByteArray timestamp =
        QByteArray::number(timestampIn ? timestampIn : QDateTime::currentSecsSinceEpoch());
    std::vector<std::pair<QByteArray, QByteArray>> params = {
        {"oauth_consumer_key", consumerKey}, {"oauth_nonce", nonce}, {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", timestamp},      {"oauth_token", token}, {"oauth_version", "1.0"},
    };
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        params.emplace_back(item.first.toUtf8(), item.second.toUtf8());
    }
    std::vector<std::pair<QByteArray, QByteArray>> encoded;
    for (const auto& p : params) {
        encoded.emplace_back(enc(p.first), enc(p.second));
    }
    // OAuth orders by encoded name, then encoded value, so sorting must follow encoding; repeated
    // names fall back on their values.
    std::sort(encoded.begin(), encoded.end());
    QByteArray joined;
    for (const auto& p : encoded) {
        joined += (joined.isEmpty() ? "" : "&") + p.first + '=' + p.second;
    }
    QUrl base = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (base.port() == 443) {
        base.setPort(-1);
    }
    // Parameters are encoded a second time here: a space is "%20" in joined and "%2520" in the
    // base string.
    const QByteArray baseString =
        method.toUpper() + '&' + enc(base.toString(QUrl::FullyEncoded).toUtf8()) + '&' + enc(joined);
    // The "&" stays even when tokenSecret is empty, giving the key "test-consumer-secret&" by
    // default.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(baseString, enc(consumerSecret) + '&' + enc(tokenSecret),
                                         QCryptographicHash::Sha1)
            .toBase64();
    QByteArray header = "OAuth ";
    for (const auto& p : params) {
        if (p.first.startsWith("oauth_")) {
            header += p.first + "=\"" + enc(p.second) + "\", ";
        }
    }
    header += "oauth_signature=\"" + enc(signature) + '"';
    return QString::fromLatin1(header);
}

} // namespace ymrtest
