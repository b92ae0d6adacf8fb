/*
 * Turns the bound operation into a QNetworkRequest, sends it and brings the reply back to that
 * operation. SendRequest does this in a fixed order: URL and settings, identifying header, body
 * and verb, capture, sending, signal wiring, and then the wait. A waited-for reply either runs in
 * place through DirectReply or is awaited in m_loop, which Finished ends; both paths then meet in
 * the operation's OnReplyReceived. A reply not waited for is wired to the operation's receiver
 * object instead. While data arrives, ReplyDataArrived lets the operation stop the transfer.
 */
#include "service_plugin/Frame/RequestHandler.h"

#include "service_plugin/Common/ClientInfo.h"
#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/DirectReply.h"
#include "service_plugin/Frame/LowDelaySockets.h"
#include "service_plugin/Frame/NetworkModel.h"
#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/RequestSource.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/SecretMask.h"

#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>

namespace kvo {

namespace {

// One manager per thread: it keeps connections alive between operations. It lives until its
// thread ends (the application's thread: until the application object goes).
QNetworkAccessManager* threadManager()
{
    // The QPointer turns null when the manager is deleted, so a later call on the same thread
    // makes a new one instead of using a dangling pointer.
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager();
        QThread* thread = QThread::currentThread();
        QCoreApplication* app = QCoreApplication::instance();
        if (app && thread == app->thread()) {
            manager->setParent(app);
        } else {
            // A worker thread's manager cannot have the application object as parent, because Qt
            // requires parent and child to live in the same thread; the thread's finished signal
            // triggers its deletion instead.
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
        }
    }
    return manager;
}

// Credentials in the URL go with the request as Basic credentials, as libcurl sends them
// (DirectReply): the network layer would send the first request of each thread to a host without
// them and repeat it after the service's refusal, a round trip more for the first listing of
// every flow. Signed requests and those that carry the client info are identified by those.
void presentUrlCredentials(QNetworkRequest& request)
{
    const QUrl url = request.url();
    if (url.userName().isEmpty()) {
        return;
    }
    // User name and password are joined in decoded form and then encoded: "user" and "pw" give
    // "Basic dXNlcjpwdw==".
    const QByteArray pair = (url.userName() + QLatin1Char(':') + url.password()).toUtf8();
    request.setRawHeader(kstr_HEADER_AUTHORIZATION.toLatin1(), "Basic " + pair.toBase64());
}

// The sign-on layer's method numbers.
int signMethod(RequestSource::HttpMethod method)
{
    // These numbers are not the enum's values: PUT is 2 in HttpMethod but 3 here, and DELETE is 3
    // but 4 here, so a cast cannot replace the switch.
    switch (method) {
    case RequestSource::GET:
        return 0;
    case RequestSource::POST:
        return 1;
    case RequestSource::PUT:
        return 3;
    case RequestSource::DELETE:
        return 4;
    }
    return 0;
}

} // namespace

RequestHandler::RequestHandler() = default;

RequestHandler::~RequestHandler() = default;

bool RequestHandler::OwnsReply(const QNetworkReply* reply) const
{
    // The null test matters because m_direct is empty for replies of the network layer; without it
    // a null reply would compare equal and count as owned.
    return reply && reply == m_direct.get();
}

void RequestHandler::Finished()
{
    m_loop.quit();
}

void RequestHandler::Error(QNetworkReply::NetworkError)
{
    KVO_LOG_DEBUG(logsrc::RequestHandler, std::wstring(L"ERROR"));
}

void RequestHandler::ReplyDataArrived()
{
    // Reads m_reply rather than the signal's sender, so SendRequest has to store the reply before
    // it connects this slot. A finished reply is skipped, since its remaining data is left to
    // OnReplyReceived. abort makes the reply finish, which also ends a wait in m_loop.
    QNetworkReply* reply = m_reply;
    if (reply && m_operation && !reply->isFinished() && !m_operation->ReplyDataArrived(reply)) {
        reply->abort();
    }
}

void RequestHandler::SslError(const QList<QSslError>&)
{
    KVO_LOG_DEBUG(logsrc::RequestHandler, std::wstring(L"SSL ERROR"));
    Finished();
}

bool RequestHandler::SendRequest(int* trafficRow, QObject* progress)
{
    if (trafficRow) {
        *trafficRow = -1;
    }
    if (!m_operation) {
        return false;
    }
    // Frees the directly run reply of the previous request; a pointer to it obtained from GetReply
    // must not be used after this.
    m_direct.reset();
    try {
        const QUrl url = m_operation->GetRequestUrl(false);
        if (!url.isValid() || url.isRelative()) {
            KVO_LOG_ERROR(logsrc::RequestHandler, std::wstring(L"Service URL is invalid."));
        }
        QNetworkRequest request(url);
        // One copy serves the whole request, so a SetCurrent from another thread cannot mix two
        // sets of values within it.
        const NetworkSettings settings = NetworkSettings::Current();
        request.setSslConfiguration(settings.GetSslConfiguration());
        request.setTransferTimeout(settings.GetTransferTimeout());

        const RequestSource::HttpMethod method = m_operation->GetHttpMethod();
        const QString& mimeType = m_operation->GetMimeType();
        // The three branches exclude each other: a signed JSON operation gets the signature but no
        // client info, and URL credentials are used only when neither of the other two applies.
        if (m_operation->IsOAuthHeaderRequired()) {
            KVO_LOG_DEBUG(logsrc::RequestHandler, SecretMask::Url(url).toStdWString());
            LoginSession* session = LoginSession::Current();
            const QString signature = session ? session->SignRequest(url, signMethod(method)) : QString();
            request.setRawHeader(kstr_HEADER_AUTHORIZATION.toLatin1(), signature.toUtf8());
            KVO_LOG_DEBUG(logsrc::RequestHandler,
                          QString::fromUtf8(SecretMask::HeaderValue("Authorization", signature.toUtf8()))
                              .toStdWString());
        } else if (mimeType == kstr_MIME_JSON) {
            QString clientInfo;
            JsonUtil::ToJson(m_operation->GetClientInfo(true), clientInfo);
            request.setRawHeader(kstr_HEADER_CLIENT_INFO.toLatin1(), clientInfo.toUtf8());
        } else {
            presentUrlCredentials(request);
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
        const QByteArray body = m_operation->GetRequestData();

        QByteArray verb;
        switch (method) {
        case RequestSource::GET:
            verb = "GET";
            break;
        case RequestSource::POST:
            verb = "POST";
            break;
        case RequestSource::PUT:
            verb = "PUT";
            // Only this one upload operation gets the encryption header. It is set before
            // AddRequest so that the capture includes it.
            if (m_operation->GetOperationName() == kstr_OP_PUT_RASTER_FILE) {
                request.setRawHeader(kstr_HEADER_SERVER_SIDE_ENCRYPTION.toLatin1(),
                                     kstr_SERVER_SIDE_ENCRYPTION_AES256.toLatin1());
            }
            break;
        case RequestSource::DELETE:
            verb = "DELETE";
            break;
        }
        // A method value outside the enum matches no case and leaves the verb empty. The throw is
        // caught at the end of this function, so the caller gets false, with nothing captured or
        // sent.
        if (verb.isEmpty()) {
            throw ServiceException(logsrc::RequestHandler, __LINE__, SEC_INVALID_ARGUMENT,
                                   L"The operation has no HTTP method that the service takes.");
        }

        // The capture shows what went out, GET and DELETE bodies included.
        int row = -1;
        // Without a registered model the row stays -1, the value the caller's trafficRow was also
        // given at the start for the early exits.
        if (NetworkModel* model = NetworkModel::Instance()) {
            row = model->AddRequest(request, QString::fromLatin1(verb), body);
        }
        if (trafficRow) {
            *trafficRow = row;
        }
        QNetworkReply* reply = nullptr;
        DirectReply* direct = nullptr;
        // A direct reply is possible only when waiting, because its Run occupies the calling
        // thread until the transfer is over.
        if (m_wait && m_operation->IsFileTransfer() && DirectReply::Suits(request, verb, body, settings)) {
            m_direct = std::make_unique<DirectReply>(request, settings.GetTransferTimeout(), verb, body);
            direct = m_direct.get();
            reply = direct;
        } else if (method == RequestSource::POST) {
            QNetworkAccessManager* manager = threadManager();
            reply = manager->post(request, body);
        } else if (method == RequestSource::PUT) {
            reply = threadManager()->put(request, body);
        } else {
            // GET and DELETE go through sendCustomRequest so that their body is sent too.
            reply = threadManager()->sendCustomRequest(request, verb, body);
        }
        m_reply = reply;
        if (!reply) {
            return false;
        }
        // This has to happen before control returns to an event loop or Run starts, so that the
        // list is in place when the TLS handshake reports its errors.
        if (!settings.GetIgnorableSslErrors().isEmpty()) {
            reply->ignoreSslErrors(settings.GetIgnorableSslErrors());
        }
        // A new connection comes up with Nagle's algorithm on (LowDelaySockets); a TLS connection
        // says when it is up, a plain one is looked at once its reply's headers arrive.
        const bool tls = url.scheme() == QLatin1String("https");
        // A port in the URL wins over the scheme's default: https without a port gives 443, https
        // with port 8443 gives 8443.
        const int port = url.port(tls ? 443 : 80);
        connect(reply, tls ? &QNetworkReply::encrypted : &QNetworkReply::metaDataChanged, this,
                [port] { LowDelaySockets::Apply(port); });
        // The operation's size cap and file downloads see the headers and each piece of data.
        connect(reply, &QNetworkReply::metaDataChanged, this, &RequestHandler::ReplyDataArrived);
        connect(reply, &QNetworkReply::readyRead, this, &RequestHandler::ReplyDataArrived);
        if (m_wait) {
            connect(reply, &QNetworkReply::finished, this, &RequestHandler::Finished);
            connect(reply, &QNetworkReply::errorOccurred, this, &RequestHandler::Error);
        } else {
            // The receiver is known only as a QObject, so its slots are connected by name; a
            // misspelt signature would fail at run time and not when compiling.
            QObject* receiver = m_operation->GetReplyReceiver();
            connect(reply, SIGNAL(finished()), receiver, SLOT(OnReplyReceived()));
            connect(reply, SIGNAL(errorOccurred(QNetworkReply::NetworkError)), receiver,
                    SLOT(OnReplyError(QNetworkReply::NetworkError)));
        }
        if (progress) {
            connect(reply, SIGNAL(downloadProgress(qint64, qint64)), progress, SLOT(Update(qint64, qint64)));
            connect(reply, SIGNAL(uploadProgress(qint64, qint64)), progress, SLOT(Update(qint64, qint64)));
        }
        if (!m_wait) {
            return true;
        }
        if (direct) {
            direct->Run();
        } else if (!reply->isFinished()) {
            // A reply that has already finished would send no further signal to quit the loop, so
            // exec is entered only while it is still running. With user input excluded, clicks and
            // keys cannot start a second request on this handler during the wait.
            m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        m_operation->OnReplyReceived(reply);
        // The result follows the status the operation settled on, not the reply's error: 200 and
        // 299 give true, 300 gives false.
        const int status = m_operation->GetReplyStatus();
        return status >= 200 && status <= 299;
    } catch (...) {
        // The exception's constructor has logged it; the operation keeps the values of its Reset.
        ServiceException::Capture(logsrc::RequestHandler, __LINE__);
        // Exceptions thrown while the operation processes a waited-for reply end here as well, not
        // only those from building the request.
        return false;
    }
}

} // namespace kvo
