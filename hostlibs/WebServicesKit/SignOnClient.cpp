/*
 * Signs a user in and out at the token address of the sign-on service over HTTPS. SignIn posts the
 * name and password and fills a Session from the JSON reply; SignOut sends a DELETE with an
 * authorization value made by the caller. Both go through send, which waits for the reply within a
 * time and size limit and returns an Answer, and on failure both take their error text from
 * reason.
 */
#include "WebServicesKit/SignOnClient.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace Quorvane::WebServices {

namespace {

const qint64 kSignOnReplyLimit = 1024 * 1024;

struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body;
    bool timedOut = false;
};

// Waits in a local event loop, so the call blocks its caller while timers and network events of
// the thread still run; only user input is held back. Code run by those events can therefore be
// entered during the wait. reply is declared after network and so is destroyed before it.
Answer send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body, int timeout)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, body));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    Answer answer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        answer.timedOut = true;
        loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A token reply is a few hundred bytes: a longer one is stopped, so an endless reply cannot
    // grow the host until the timeout.
    bool tooLarge = false;
    QNetworkReply* watched = reply.get();
    const auto checkSize = [&tooLarge, watched, &loop] {
        bool known = false;
        // The body is not read until the end, so bytesAvailable counts all of it received so far,
        // which also covers a reply without an announced length. 1048576 bytes pass, 1048577 are
        // stopped.
        const qint64 announced = watched->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!tooLarge &&
            ((known && announced > kSignOnReplyLimit) || watched->bytesAvailable() > kSignOnReplyLimit)) {
            tooLarge = true;
            loop.quit();
        }
    };
    QObject::connect(watched, &QNetworkReply::metaDataChanged, &loop, checkSize);
    QObject::connect(watched, &QNetworkReply::readyRead, &loop, checkSize);
    timer.start(timeout);
    // A reply that has already finished does not signal again, and the loop would run until the
    // timeout.
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // This stop and the timeout leave status 0 and an empty body, so reason falls back to
    // errorText.
    if (tooLarge) {
        reply->abort();
        answer.errorText = QStringLiteral("The sign-on service's reply is larger than 1 MB and was stopped.");
        answer.error = QNetworkReply::OperationCanceledError;
        return answer;
    }
    if (answer.timedOut) {
        reply->abort();
        answer.errorText = QStringLiteral("The sign-on service did not answer in time.");
        answer.error = QNetworkReply::TimeoutError;
        return answer;
    }
    // Gives 0 when no HTTP answer came. The body is read for errors too, since reason looks in it
    // for the service's message.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.errorText = reply->errorString();
    answer.body = reply->readAll();
    return answer;
}

// The service's "Message" of a JSON error reply, else the network layer's text.
QString reason(const Answer& answer)
{
    // A body that is not JSON yields an empty object and so an empty message.
    const QString message =
        QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("Message")).toString();
    return message.isEmpty() ? answer.errorText : message;
}

} // namespace

// The timeout is in milliseconds; zero or less selects 30 seconds.
SignOnClient::SignOnClient(QString host, QSslConfiguration ssl, int timeout)
    : m_host(std::move(host)), m_ssl(std::move(ssl)), m_timeout(timeout > 0 ? timeout : 30000)
{
}

QUrl SignOnClient::TokenUrl() const
{
    return QUrl(QStringLiteral("https://%1/sso/token").arg(m_host), QUrl::StrictMode);
}

bool SignOnClient::SignIn(const QString& login, const QString& password, Session& session,
                          QString* error) const
{
    const QUrl url = TokenUrl();
    if (!url.isValid() || url.host().isEmpty()) {
        if (error) {
            *error = QStringLiteral("The sign-on service host \"%1\" is not a host name.").arg(m_host);
        }
        return false;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Encoding keeps the two fields apart: the password "a&b=c" is sent as "a%26b%3Dc".
    const QByteArray body = "username=" + login.toUtf8().toPercentEncoding() +
                            "&password=" + password.toUtf8().toPercentEncoding();
    const Answer answer = send(request, "POST", body, m_timeout);
    if (answer.error != QNetworkReply::NoError || answer.status != 200) {
        if (error) {
            *error = reason(answer);
        }
        return false;
    }
    const QJsonObject json = QJsonDocument::fromJson(answer.body).object();
    session.accessToken = json.value(QStringLiteral("AccessToken")).toString();
    session.accessTokenSecret = json.value(QStringLiteral("AccessTokenSecret")).toString();
    // Goes through QVariant so that a number is taken as well as a string: 42 becomes "42", where
    // toString on the JSON value would give an empty text.
    session.userId = json.value(QStringLiteral("UserId")).toVariant().toString();
    session.loginUserName = json.value(QStringLiteral("LoginUserName")).toString();
    session.userEmail = json.value(QStringLiteral("UserEmail")).toString();
    session.firstName = json.value(QStringLiteral("FirstName")).toString();
    session.lastName = json.value(QStringLiteral("LastName")).toString();
    QDateTime expires = QDateTime::fromString(json.value(QStringLiteral("ExpiresAt")).toString(),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Labels the time as UTC without shifting it: "2030-01-02 03:04:05" stays 03:04:05. A missing
    // or differently written time stays invalid.
    expires.setTimeSpec(Qt::UTC);
    session.expiresAt = expires;
    // A body that is not JSON ends here too, as its fields read as empty. session is already
    // overwritten by now, so its content counts only when the result is true.
    if (session.accessToken.isEmpty() || session.accessTokenSecret.isEmpty()) {
        if (error) {
            *error = QStringLiteral("The sign-on service answered without an access token.");
        }
        return false;
    }
    return true;
}

bool SignOnClient::SignOut(const QByteArray& authorization, QString* error) const
{
    QNetworkRequest request(TokenUrl());
    request.setSslConfiguration(m_ssl);
    request.setRawHeader("Authorization", authorization);
    const Answer answer = send(request, "DELETE", QByteArray(), m_timeout);
    // Accepts the whole 2xx range, as a DELETE may be answered with 204 and no body.
    if (answer.error != QNetworkReply::NoError || answer.status < 200 || answer.status > 299) {
        if (error) {
            *error = reason(answer);
        }
        return false;
    }
    return true;
}

} // namespace Quorvane::WebServices
