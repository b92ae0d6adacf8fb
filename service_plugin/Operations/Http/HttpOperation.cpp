/*
 * Runs one HTTP request at a time and turns its reply into a status, a network error, a message
 * and the raw data that derived operations read. Initialize stores the credentials and the waiting
 * mode; Send clears the last reply and hands the request to the handler, whose reply comes back
 * through OnReplyReceived. While data arrives, ReplyDataArrived enforces the size cap and can
 * divert the body into a file. ParseReplyData reports failure by throwing, and OnReplyReceived
 * turns the exception into state, so callers look at the result fields instead of catching.
 */
#include "service_plugin/Operations/Http/HttpOperation.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/NetworkModel.h"
#include "service_plugin/Operations/Http/ReplyBody.h"
#include "service_plugin/Utils/HtmlText.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/LogSources.h"
#include "service_plugin/Utils/SecretMask.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"

#include <QLocale>

#include <algorithm>
#include <memory>

namespace kvo {

namespace {

// Every reply passes here: the line is masked, escaped and converted only when it is written.
void debug(const QString& text)
{
    if (log::isEnabled(log::Debug)) {
        KVO_LOG_DEBUG(logsrc::HttpOperation, text.toStdWString());
    }
}

} // namespace

HttpOperation::HttpOperation(const QString& name, const QString& version, HttpMethod method,
                             const QString& contentType, bool sign)
    : ServiceOperation(name, version), m_sign(sign), m_contentType(contentType), m_method(method)
{
    m_handler.SetOperation(this);
}

HttpOperation::~HttpOperation() = default;

// Clears what belongs to one reply. The path, the credentials and the request data are not touched
// here, because Send calls this right before it sends what Initialize prepared.
void HttpOperation::Reset()
{
    ServiceOperation::Reset();
    m_replyData.clear();
    m_networkError = QNetworkReply::NoError;
    // Releasing a QSaveFile that was not committed discards its temporary file and leaves the
    // target alone.
    m_replyFile.reset();
    m_replyBytes = 0;
    m_replyFileAsked = false;
    m_replyStopped.clear();
}

// By default the body stays in memory. An override returns a path to have it written to a file, or
// fills the second argument with a reason to stop the reply.
QString HttpOperation::ReplyFilePath(QNetworkReply*, QString&)
{
    return QString();
}

// Returns true while the reply may go on and false once it has to stop. The first reason is kept
// in m_replyStopped, and later calls return at once without reading.
bool HttpOperation::ReplyDataArrived(QNetworkReply* reply)
{
    if (!reply || !m_replyStopped.isEmpty()) {
        return m_replyStopped.isEmpty();
    }
    const qint64 limit = ReplyLimit();
    // Formatted only when a reply goes over its cap: this runs for every block that arrives.
    const auto tooLarge = [limit] {
        return tr("The service's reply is larger than %1 and was stopped.")
            .arg(ServiceUtil::GetUserFriendlySizeText(limit));
    };
    bool ok = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    // An announced length over the cap stops the reply before its body is read. Without a usable
    // header ok is false and the byte counts below decide.
    if (ok && announced > limit) {
        m_replyStopped = tooLarge();
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The path is asked for once per reply, even if the answer is empty, and just for a 2xx reply
    // without error. The body of an error reply thus stays readable for ParseReplyData, which
    // takes the message from it.
    if (!m_replyFileAsked && status >= 200 && status <= 299 && reply->error() == QNetworkReply::NoError) {
        m_replyFileAsked = true;
        QString why;
        const QString path = ReplyFilePath(reply, why);
        if (!why.isEmpty()) {
            m_replyStopped = why;
            return false;
        }
        if (!path.isEmpty()) {
            m_replyFile = OpenReplyFile(path, why);
            if (!m_replyFile) {
                m_replyStopped = tr("Unable to write \"%1\": %2").arg(path, why);
                return false;
            }
        }
    }
    if (m_replyFile) {
        // What has arrived, and one byte past the cap at most: QIODevice::read sizes its buffer
        // by the request first, so asking for the whole cap would map and unmap a buffer of that
        // size for every block.
        const QByteArray data = reply->read(std::min(limit - m_replyBytes + 1, reply->bytesAvailable()));
        // With a cap of 100 and 90 bytes written, 50 waiting bytes are read as 11; the total of
        // 101 is over the cap and stops the reply. A total of exactly 100 passes.
        m_replyBytes += data.size();
        if (m_replyBytes > limit) {
            m_replyStopped = tooLarge();
            m_replyFile.reset();
            return false;
        }
        if (m_replyFile->write(data) != data.size()) {
            // The message needs the file's name and error, so it is built before the file is
            // released.
            m_replyStopped =
                tr("Unable to write \"%1\": %2").arg(m_replyFile->fileName(), m_replyFile->errorString());
            m_replyFile.reset();
            return false;
        }
    } else if (reply->bytesAvailable() > limit) {
        // Without a file nothing has been read from the reply yet, so the bytes available are all
        // that has arrived and compare directly with the cap.
        m_replyStopped = tooLarge();
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a file already at the
// path survives a download that fails.
std::unique_ptr<QFileDevice> HttpOperation::OpenReplyFile(const QString& path, QString& why)
{
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        why = file->errorString();
        return nullptr;
    }
    return file;
}

// A QSaveFile has to be finished with commit; Qt does not allow close on it. Other devices are
// closed, which flushes them, and then asked for their error.
bool HttpOperation::PlaceReplyFile(QFileDevice& file)
{
    auto* save = qobject_cast<QSaveFile*>(&file);
    if (save) {
        return save->commit();
    }
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Drains the rest of the reply into the file and puts the file in place. It returns false with a
// reason if the reply was stopped, no file was opened or the placing failed; m_replyFile is empty
// afterwards in every case.
bool HttpOperation::CommitReplyFile(QNetworkReply* reply, QString& why)
{
    // The data not read yet; a reply without a body signalled none, so its file is made here.
    do {
        if (!ReplyDataArrived(reply)) {
            why = m_replyStopped;
            m_replyFile.reset();
            return false;
        }
    } while (reply && m_replyFile && reply->bytesAvailable() > 0);
    if (!m_replyFile) {
        why = tr("No reply data returned.");
        return false;
    }
    const QString path = m_replyFile->fileName();
    const bool committed = PlaceReplyFile(*m_replyFile);
    if (!committed) {
        why = tr("Unable to write \"%1\": %2").arg(path, m_replyFile->errorString());
    }
    m_replyFile.reset();
    return committed;
}

void HttpOperation::Initialize(const AccessInfo& access, bool wait)
{
    // Virtual, so the results a derived class keeps are cleared as well.
    Reset();
    SetAccessInfo(access);
    m_handler.SetWaitForReply(wait);
}

void HttpOperation::SetAccessInfo(const AccessInfo& access)
{
    if (&access != &m_access) {
        m_access = access;
    }
}

// Marks the operation as no longer running and tells whether the last status was 2xx; it does not
// abort a request in progress.
bool HttpOperation::Terminate()
{
    m_running = false;
    return m_httpStatus >= 200 && m_httpStatus <= 299;
}

bool HttpOperation::Execute()
{
    return Send(nullptr);
}

// Returns whether the request was sent, not whether the service accepted it; that is read from the
// status and the error afterwards.
bool HttpOperation::Send(QObject* progress)
{
    Reset();
    m_running = true;
    // Both flags must be set before SendRequest: in waiting mode the reply is processed inside
    // that call, and OnReplyReceived ignores a reply nobody awaits.
    m_awaitingReply = true;
    const bool sent = m_handler.SendRequest(&m_trafficRow, progress);
    if (m_handler.IsWaitingForReply() || !sent) {
        // Waiting: the reply is processed already. Not sent: no reply will come.
        m_running = false;
        m_awaitingReply = false;
    }
    return sent;
}

// Joins the service address, the path and, if asked, the request data as query. The result is an
// empty QUrl if the path would change the host or port.
QUrl HttpOperation::GetRequestUrl(bool withQuery) const
{
    const QUrl service = m_access.GetUrl(true);
    if (service.host().isEmpty()) {
        KVO_LOG_ERROR(logsrc::HttpOperation, std::wstring(L"Service URL is empty."));
    }
    QString text = service.toString(QUrl::FullyEncoded) + m_path;
    if (withQuery) {
        const QByteArray query = GetRequestData();
        // Empty data adds no "?", so the address then ends with the path.
        if (!query.isEmpty()) {
            text += QLatin1Char('?') + QString::fromUtf8(query);
        }
    }
    if (log::isEnabled(log::Debug)) {
        debug(QStringLiteral("%1 REQUEST:\n%2")
                  .arg(static_cast<int>(m_method))
                  .arg(ServiceUtil::ReplaceUnicodeCharacters(SecretMask::Text(text))));
    }
    const QUrl url(text);
    // A path must not move the request to another host or port (a "@" or "//" in it would).
    if (url.host() != service.host() || url.port() != service.port()) {
        KVO_LOG_ERROR(logsrc::HttpOperation, std::wstring(L"The request path leaves the service host."));
        return QUrl();
    }
    return url;
}

// Gives the body to send. The debug log shows a textual body masked, and for other types just the
// size and the content type.
QByteArray HttpOperation::GetRequestData() const
{
    const QByteArray body = m_requestData.ToBody();
    if (!body.isEmpty() && log::isEnabled(log::Debug)) {
        const QString shown = NetworkModel::IsTextual(m_contentType)
                                  ? QString::fromUtf8(SecretMask::Body(body))
                                  : QStringLiteral("<%1 bytes of %2>").arg(body.size()).arg(m_contentType);
        debug(QStringLiteral("REQUEST DATA:\n%1").arg(shown));
    }
    return body;
}

void HttpOperation::AddPostData(const QString& text)
{
    m_requestData.SetText(text);
}

void HttpOperation::AddQueryItem(const QString& name, const QString& value)
{
    m_requestData.AddField(name, value);
}

void HttpOperation::SetQueryItem(const QString& name, const QString& value)
{
    m_requestData.SetField(name, value);
}

void HttpOperation::AddQueryItems(const QStringList& names, const QStringList& values)
{
    // Names and values are paired by position, so lists of different length add nothing at all
    // rather than a shifted pairing.
    if (names.size() != values.size() || names.isEmpty()) {
        return;
    }
    for (int i = 0; i < names.size(); ++i) {
        AddQueryItem(names.at(i), values.at(i));
    }
}

void HttpOperation::AddQueryItems(const QString& names, const QString& values, const QRegExp& separator)
{
    // Splitting an empty string gives one empty part, so without this test two empty strings would
    // add an item with no name. With ";" as separator, "a;b" and "1;2" add a=1 and b=2, while
    // "a;b" and "1" add nothing.
    if (names.isEmpty()) {
        return;
    }
    AddQueryItems(names.split(separator), values.split(separator));
}

void HttpOperation::AddQuery(const QByteArray& query)
{
    m_requestData.SetQuery(query);
}

// Describes this client and this operation to the service. Without a login session the tokens, if
// asked for, and the identity stay empty; without an application object the locale is Qt's default
// one.
ClientInfo HttpOperation::GetClientInfo(bool withTokens) const
{
    ClientInfo info;
    const KvoApplication* app = KvoApplication::Instance();
    info.SetLocale(app ? app->GetLocaleName() : QLocale().name());
    LoginSession* session = LoginSession::Current();
    if (withTokens) {
        QByteArray token;
        QByteArray secret;
        if (session) {
            session->GetAccessToken(token, secret);
        }
        info.SetTokenKey(QString::fromLatin1(token));
        info.SetTokenSecret(QString::fromLatin1(secret));
    }
    info.SetAccountId(m_access.GetAccountId());
    const HelixidInfo identity = session ? session->GetHelixidInfo() : HelixidInfo();
    info.SetHelixidId(identity.GetUserId());
    info.SetQuorvaneId(identity.GetLoginUserName());
    info.SetOpName(GetName());
    info.SetOpVersion(GetVersion());
    return info;
}

QString HttpOperation::GetReplyDataAsString(bool decode) const
{
    return ReplyBody::Text(m_replyData, decode);
}

JsonTree HttpOperation::GetReplyJson() const
{
    return ReplyBody::Json(m_replyData);
}

void HttpOperation::OnReplyReceived()
{
    OnReplyReceived(m_handler.GetReply());
}

// An error can be signalled before the reply has finished. It is then left for the end signal, so
// that the whole error body is there to be parsed. A missing reply is handled at once, since no
// end signal can follow.
void HttpOperation::OnReplyError(QNetworkReply::NetworkError)
{
    QNetworkReply* reply = m_handler.GetReply();
    if (!reply || reply->isFinished()) {
        OnReplyReceived(reply);
    }
}

void HttpOperation::OnReplyError(const QList<QSslError>&)
{
    // The list is not looked at, and the other overload does not read the code passed here; it
    // just checks whether the reply has finished.
    OnReplyError(QNetworkReply::SslHandshakeFailedError);
}

void HttpOperation::OnReplyReceived(QNetworkReply* reply)
{
    // A failed reply signals its error and then its end; it is read once.
    if (!m_awaitingReply) {
        return;
    }
    // Cleared before anything else runs, so a further signal for the same reply returns above.
    m_awaitingReply = false;
    std::shared_ptr<ServiceException> kept;
    if (!m_replyStopped.isEmpty()) {
        // Stopped while it arrived (too large, or its file could not be written): nothing of it
        // is read, and a partial file is dropped.
        m_replyFile.reset();
        m_httpStatus = 0;
        m_networkError = QNetworkReply::OperationCanceledError;
        m_errorMessage = m_replyStopped;
        m_replyData.clear();
        KVO_LOG_ERROR(logsrc::HttpOperation, m_errorMessage.toStdWString());
        if (!m_handler.IsWaitingForReply()) {
            // Emitted just in non-waiting mode; a waiting caller finds the result when Send
            // returns.
            emit OperationFinished();
        }
        if (reply && !m_handler.OwnsReply(reply)) {
            // Deleted later, not now, because this can run inside a signal of the reply itself. A
            // reply the handler owns is left to it.
            reply->deleteLater();
        }
        return;
    }
    // Exceptions are held here, not passed on: this is reached from reply signals, and Qt does not
    // support exceptions thrown through its signal delivery.
    try {
        ParseReplyData(reply);
    } catch (...) {
        kept = ServiceException::Capture(logsrc::HttpOperation, __LINE__);
    }
    if (reply && reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299) {
            // The answer broke off after its status (the connection ended, or fell silent for the
            // transfer timeout, before the whole body came): what arrived of it is no answer,
            // whatever the operation made of it, and the reason replaces any other.
            m_networkError = reply->error();
            kept = std::make_shared<ServiceException>(
                logsrc::HttpOperation, __LINE__, SEC_NETWORK,
                BrokenReplyMessage(SecretMask::Text(reply->errorString())).toStdWString());
        }
    }
    // Recorded before the failure branch below clears m_replyData, so the traffic row gets the
    // data of failed replies too.
    if (m_trafficRow >= 0 && reply) {
        NetworkModel::AddReplyToInstance(m_trafficRow, reply, m_replyData);
    }
    if (kept) {
        // A file not committed (the answer failed) goes with its partial data.
        m_replyFile.reset();
        // A failure must not keep a success status, or Terminate would return true. If a derived
        // parser throws on a 200 reply, the status becomes 500 and the error UnknownNetworkError;
        // a 404 stays 404.
        if (m_httpStatus >= 200 && m_httpStatus <= 299) {
            m_httpStatus = 500;
        }
        if (m_networkError == QNetworkReply::NoError) {
            m_networkError = QNetworkReply::UnknownNetworkError;
        }
        m_errorMessage = QString::fromStdWString(kept->message());
        m_replyData.clear();
    }
    if (!m_handler.IsWaitingForReply()) {
        emit OperationFinished();
    }
    if (reply && !m_handler.OwnsReply(reply)) {
        reply->deleteLater();
    }
}

QString HttpOperation::BrokenReplyMessage(const QString& reason) const
{
    return tr("The answer of the service \"%1\" broke off: %2").arg(m_access.GetServiceHost(), reason);
}

// Reads the reply into the result fields and throws unless it counts as a success. An override
// calls this first, then converts m_replyData, knowing that a failed reply has not got that far.
void HttpOperation::ParseReplyData(QNetworkReply* reply)
{
    try {
        // Starts from failure values, so that an exception before the real ones are read, such as
        // for a missing reply, leaves no trace of success.
        m_networkError = QNetworkReply::UnknownNetworkError;
        m_httpStatus = 500;
        m_errorMessage.clear();
        m_replyData.clear();
        if (!reply) {
            m_errorMessage = tr("No reply data returned.");
            ServiceException::Throw(logsrc::HttpOperation, SEC_NO_REPLY_DATA, m_errorMessage);
        }
        m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_networkError = reply->error();
        // A reply the network layer aborted is closed and has nothing to read.
        m_replyData = reply->isOpen() ? reply->readAll() : QByteArray();
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();

        // Handled before the body is looked at: the session is told that its login has expired,
        // and a fixed message replaces whatever the service wrote.
        if (m_networkError == QNetworkReply::AuthenticationRequiredError) {
            if (LoginSession* session = LoginSession::Current()) {
                session->OnLoginExpired();
            }
            m_errorMessage =
                tr("Your session has expired or you do not have permissions. Login again or contact "
                   "your administrator.");
            ServiceException::Throw(logsrc::HttpOperation, SEC_SESSION_EXPIRED, m_errorMessage);
        }
        // The message comes from the best source at hand: the "Message" of a JSON body, the text
        // of an HTML or plain one, or the reason phrase if there is no body. If that gives
        // nothing, a general text names the service and the network error.
        if (m_networkError != QNetworkReply::NoError) {
            if (!m_replyData.isEmpty()) {
                if (contentType.contains(QLatin1String("application/json"))) {
                    const QMap<QString, QVariant> error = GetJsonDataMap();
                    m_errorCode =
                        static_cast<ServiceErrorCode>(error.value(QStringLiteral("ErrorCode")).toInt());
                    m_errorMessage = error.value(QStringLiteral("Message")).toString();
                    // A nonzero code means the service itself refused, which is reported as
                    // SEC_SERVICE_REPLY. With code 0 the message is kept, but the failure counts
                    // as a network error below.
                    if (m_errorCode != 0) {
                        m_httpStatus = 500;
                        m_networkError = QNetworkReply::ContentNotFoundError;
                        ServiceException::Throw(logsrc::HttpOperation, SEC_SERVICE_REPLY, m_errorMessage);
                    }
                } else if (contentType.contains(QLatin1String("text"))) {
                    m_errorMessage = HtmlText::ErrorMessage(m_replyData);
                }
            } else {
                m_errorMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            }
            if (m_errorMessage.isEmpty()) {
                m_errorMessage = tr("Service, \"%1\", encountered a network/service error: %2")
                                     .arg(m_access.GetServiceHost(), SecretMask::Text(reply->errorString()));
            }
            ServiceException::Throw(logsrc::HttpOperation, SEC_NETWORK, m_errorMessage);
        }

        // The debug lines' texts are made only when they are written.
        const bool debugging = log::isEnabled(log::Debug);
        if (debugging) {
            debug(contentType);
        }
        if (contentType.contains(QLatin1String("text/"))) {
            const QString text = GetReplyDataAsString(true);
            if (debugging) {
                debug(QStringLiteral("REPLY:\n %1").arg(SecretMask::Body(text)));
            }
            // A text reply can report a failure under a success status, so its words are searched.
            // "Error 500" fails, "Scenario 500" passes, and "Scenario Failed" fails because the
            // second test ignores case and does not look for "Scenario".
            if ((text.contains(QLatin1String("500")) && !text.contains(QLatin1String("Scenario"))) ||
                text.contains(QLatin1String("failed"), Qt::CaseInsensitive)) {
                m_networkError = QNetworkReply::ContentNotFoundError;
                m_httpStatus = 500;
                m_errorMessage = tr("Failed to parse json data.");
                ServiceException::Throw(logsrc::HttpOperation, SEC_SERVICE_REPLY, m_errorMessage);
            }
        } else if (contentType.contains(QLatin1String("application/json"))) {
            const QMap<QString, QVariant> map = GetJsonDataMap();
            // The code is stored without throwing, so a nonzero one in a successful reply is left
            // for the caller to check. A missing member, or a reply that is an array, gives 0.
            m_errorCode = static_cast<ServiceErrorCode>(map.value(QStringLiteral("ErrorCode")).toInt());
            if (debugging) {
                debug(
                    QStringLiteral("REPLY DATA:\n %1").arg(QString::fromUtf8(SecretMask::Body(m_replyData))));
            }
        } else if (debugging) {
            debug(QStringLiteral("REPLY:\nData of type %1 was recieved.").arg(contentType));
        }
    } catch (...) {
        ServiceException::Rethrow(logsrc::HttpOperation, __LINE__);
    }
}

// Parses the reply data as JSON. Empty data gives an invalid QVariant and is no error; malformed
// data sets the failure fields and throws.
QVariant HttpOperation::parseJson()
{
    const QString text = GetReplyDataAsString(false);
    if (log::isEnabled(log::Debug)) {
        // The escaped line breaks are turned into real ones in the log line alone; the text that
        // is parsed stays unchanged.
        debug(QStringLiteral("REPLY DATA:\n%1")
                  .arg(SecretMask::Body(text).replace(QLatin1String("\\n"), QLatin1String("\n"))));
    }
    if (text.isEmpty()) {
        debug(QStringLiteral("REPLY:\nNo reply!"));
        return QVariant();
    }
    bool ok = true;
    const QVariant value = JsonReader::Parse(text, ok);
    if (!ok) {
        m_networkError = QNetworkReply::UnknownContentError;
        m_httpStatus = 500;
        m_errorMessage = tr("Failed to parse json data.");
        ServiceException::Throw(logsrc::HttpOperation, SEC_JSON_PARSE, m_errorMessage);
    }
    return value;
}

QList<QVariant> HttpOperation::GetJsonDataList()
{
    const QVariant value = parseJson();
    // A value of another type gives an empty list, so the caller cannot tell it from an empty
    // array.
    return value.type() == QVariant::List ? value.toList() : QList<QVariant>();
}

QMap<QString, QVariant> HttpOperation::GetJsonDataMap()
{
    const QVariant value = parseJson();
    // An array or an empty reply gives an empty map; ParseReplyData relies on this when it looks
    // up "ErrorCode" in any JSON reply.
    return value.type() == QVariant::Map ? value.toMap() : QMap<QString, QVariant>();
}

} // namespace kvo
