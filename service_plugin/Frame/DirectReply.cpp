/*
 * Carries out one HTTP request with libcurl and presents it as a QNetworkReply. Suits tells
 * whether a request can go this way; the constructor only stores it, and Run does the whole
 * transfer on the calling thread. Meanwhile libcurl calls the static callbacks, which turn status,
 * headers, body and progress into the reply's attributes and signals, so directly connected slots
 * run inside the transfer. Stopping works through flags: abort() or an expired timeout makes a
 * callback return the value that ends the transfer, and Run then reports it.
 */
#include "service_plugin/Frame/DirectReply.h"

#include "service_plugin/Frame/NetworkSettings.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kvo {

namespace {

// One handle per thread: it holds the thread's live connections and TLS sessions between
// requests, as the network access manager of the thread does.
struct ThreadHandle
{
    CURL* curl = nullptr;
    // The authorities the PEM text was made from (usually the very same shared list).
    QList<QSslCertificate> authorities;
    QByteArray authorityPem;
    // A transfer runs on it: one started meanwhile on this thread (from a slot of the running
    // one) must not reset it under the running transfer.
    bool busy = false;
    ~ThreadHandle()
    {
        if (curl) {
            curl_easy_cleanup(curl);
        }
    }
};

void initLibrary()
{
    // curl_global_init has to come before the first handle is made; call_once keeps threads that
    // start their first transfer together from running it twice.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ThreadHandle& threadHandle()
{
    initLibrary();
    static thread_local ThreadHandle handle;
    if (!handle.curl) {
        handle.curl = curl_easy_init();
    }
    return handle;
}

// Marks a handle busy for the length of a transfer.
class BusyHandle
{
public:
    explicit BusyHandle(ThreadHandle& handle) : m_handle(handle) { m_handle.busy = true; }
    ~BusyHandle() { m_handle.busy = false; }
    BusyHandle(const BusyHandle&) = delete;
    BusyHandle& operator=(const BusyHandle&) = delete;

private:
    ThreadHandle& m_handle;
};

// The network layer's error for an HTTP status from 400 on.
QNetworkReply::NetworkError httpError(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        // Statuses without a case of their own fall into two groups: 422 gives
        // UnknownContentError, 502 gives UnknownServerError.
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError transferError(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QNetworkReply::RemoteHostClosedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

// The refusals from the scheme on stand for things Run does not do: other schemes, ignoring chosen
// TLS errors, leaving the server unverified, presenting a client certificate, using a proxy. A GET
// with a body is refused because Run would send it without the body. The verb is compared
// case-sensitively.
bool DirectReply::Suits(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                        const NetworkSettings& settings)
{
    if (!(verb == "GET" && body.isEmpty()) && verb != "PUT") {
        return false;
    }
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return false;
    }
    if (!settings.GetIgnorableSslErrors().isEmpty()) {
        return false;
    }
    const QSslConfiguration tls = request.sslConfiguration();
    if ((tls.peerVerifyMode() != QSslSocket::VerifyPeer &&
         tls.peerVerifyMode() != QSslSocket::AutoVerifyPeer) ||
        !tls.localCertificate().isNull()) {
        return false;
    }
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    // Only the first proxy offered counts, so a list that starts with a real proxy is refused even
    // if a direct connection follows.
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

DirectReply::DirectReply(const QNetworkRequest& request, int transferTimeout, const QByteArray& verb,
                         const QByteArray& body)
    : m_transferTimeout(transferTimeout), m_put(verb == "PUT"), m_post(verb == "POST"), m_body(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(m_put    ? QNetworkAccessManager::PutOperation
                 : m_post ? QNetworkAccessManager::PostOperation
                          : QNetworkAccessManager::GetOperation);
    // Unbuffered, so that QIODevice keeps no second copy and reads go straight to readData.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DirectReply::~DirectReply() = default;

// Only leaves a mark and emits nothing. During a transfer the next callback sees it and makes
// libcurl give up, after which Run drops the data and emits the error and finished().
void DirectReply::abort()
{
    m_aborted = true;
}

qint64 DirectReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + (m_data.size() - m_read) + m_blockSize;
}

// Serves the kept bytes first and then the current block, which preserves the order of arrival.
// With 3 bytes kept, a block of 10 and maxSize 8, the caller gets 3 + 5, and onData keeps the
// other 5 if nobody reads them.
qint64 DirectReply::readData(char* data, qint64 maxSize)
{
    qint64 count = 0;
    if (m_read < m_data.size()) {
        count = std::min(maxSize, qint64(m_data.size()) - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        if (m_read == m_data.size()) {
            m_data.clear();
            m_read = 0;
        }
    }
    if (count < maxSize && m_blockSize > 0) {
        const qint64 more = std::min(maxSize - count, m_blockSize);
        std::memcpy(data + count, m_block, size_t(more));
        m_block += more;
        m_blockSize -= more;
        count += more;
    }
    if (count == 0) {
        // -1 means the end of the data to QIODevice, so an empty store answers 0 until the reply
        // is finished.
        return isFinished() ? -1 : 0;
    }
    return count;
}

size_t DirectReply::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* reply = static_cast<DirectReply*>(self);
    const size_t length = size * count;
    if (reply->m_aborted) {
        return 0;
    }
    const QByteArray line = QByteArray(data, int(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response: an interim one (100 Continue) is followed by the real one.
        const QList<QByteArray> parts = line.split(' ');
        reply->m_status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        // In "HTTP/1.1 404 Not Found" the second space is at index 12 and the reason is "Not
        // Found"; a line that ends after the status gives -1 and an empty reason.
        const int reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        reply->m_reason = reasonAt > 0 ? QString::fromLatin1(line.mid(reasonAt + 1)) : QString();
        reply->m_headers.clear();
    } else if (line.isEmpty()) {
        // The blank line closes a header block. After an interim status such as 100 nothing is
        // announced, as the final response's status line is still to come and clears the headers
        // gathered so far.
        if (reply->m_status >= 200) {
            reply->headersDone();
        }
    } else {
        const int colon = line.indexOf(':');
        if (colon > 0) {
            reply->m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    // Asked again because a slot of metaDataChanged() may have called abort().
    return reply->m_aborted ? 0 : length;
}

// Publishes status and headers once. Both onHeader and onData call it, so they are set before the
// first readyRead(), and a response without a body gets them too.
void DirectReply::headersDone()
{
    if (m_headersDone) {
        return;
    }
    m_headersDone = true;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    // Repeated headers are joined as the network layer joins them.
    QList<QByteArray> names;
    QList<QByteArray> values;
    for (const auto& header : m_headers) {
        const int at = names.indexOf(header.first);
        if (at < 0) {
            names.append(header.first);
            values.append(header.second);
        } else {
            // Two Vary lines with a and b become "a, b". Cookies are parted by a newline instead,
            // since a comma can belong to a cookie's expiry date.
            values[at] +=
                (header.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + header.second;
        }
    }
    for (int i = 0; i < names.size(); ++i) {
        setRawHeader(names.at(i), values.at(i));
    }
    emit metaDataChanged();
}

size_t DirectReply::onData(char* data, size_t size, size_t count, void* self)
{
    auto* reply = static_cast<DirectReply*>(self);
    const size_t length = size * count;
    if (reply->m_aborted) {
        return 0;
    }
    reply->headersDone();
    // Readers take the block straight from libcurl's buffer; what they leave is kept.
    reply->m_block = data;
    reply->m_blockSize = qint64(length);
    emit reply->readyRead();
    // libcurl's buffer is valid only during this call, so what the slots left unread is copied now
    // and the pointer dropped before returning.
    if (reply->m_blockSize > 0) {
        reply->m_data.append(reply->m_block, int(reply->m_blockSize));
    }
    reply->m_block = nullptr;
    reply->m_blockSize = 0;
    return reply->m_aborted ? 0 : length;
}

// Hands libcurl the next piece of the body, with m_sent marking how far it got. With 20 bytes left
// and room for 16 it gives 16, then 4; a further call gives 0, which means the end of the body.
size_t DirectReply::onRead(char* data, size_t size, size_t count, void* self)
{
    auto* reply = static_cast<DirectReply*>(self);
    if (reply->m_aborted) {
        return CURL_READFUNC_ABORT;
    }
    const size_t length = std::min(size * count, size_t(reply->m_body.size() - reply->m_sent));
    std::memcpy(data, reply->m_body.constData() + reply->m_sent, length);
    reply->m_sent += qint64(length);
    return length;
}

int DirectReply::onSeek(void* self, qint64 offset, int origin)
{
    // libcurl resends a request whose kept-alive connection died under it on a fresh one, and
    // must rewind the body for that, as the network layer resends it.
    auto* reply = static_cast<DirectReply*>(self);
    if (origin != SEEK_SET || offset < 0 || offset > reply->m_body.size()) {
        return CURL_SEEKFUNC_FAIL;
    }
    reply->m_sent = offset;
    return CURL_SEEKFUNC_OK;
}

// libcurl calls this repeatedly, even when nothing moves. That is why each signal is sent only
// when its count has changed, and how a timeout or abort() is noticed on a silent connection.
int DirectReply::onProgress(void* self, qint64 downTotal, qint64 downNow, qint64 upTotal, qint64 upNow)
{
    auto* reply = static_cast<DirectReply*>(self);
    if (reply->m_put && upNow != reply->m_up && upTotal > 0) {
        reply->m_up = upNow;
        emit reply->uploadProgress(upNow, upTotal);
    }
    if (downNow != reply->m_down && reply->m_headersDone) {
        reply->m_down = downNow;
        // An unknown length arrives as 0 and is passed on as -1, Qt's value for it.
        emit reply->downloadProgress(downNow, downTotal > 0 ? downTotal : -1);
    }
    // The transfer timeout counts from the last byte moved.
    if (downNow + upNow != reply->m_moved) {
        reply->m_moved = downNow + upNow;
        reply->m_sinceMove.restart();
    } else if (reply->m_transferTimeout > 0 && reply->m_sinceMove.hasExpired(reply->m_transferTimeout)) {
        reply->m_timedOut = true;
    }
    // Nonzero ends the transfer. With a timeout of 30000 ms and the last movement seen at 10 s,
    // the first call after 40 s gets here with m_timedOut set.
    return reply->m_aborted || reply->m_timedOut ? 1 : 0;
}

// The error is stored before the signal so that a slot can already read it. Emitting finished() is
// left to Run, which does so after each failure.
void DirectReply::fail(NetworkError code, const QString& text)
{
    setError(code, text);
    emit errorOccurred(code);
}

// Must be called before Run, which reads these values while setting up. They take the place of the
// request's own authorities; an empty path leaves libcurl's default for that option.
void DirectReply::TrustAsGit(const QString& file, const QString& folder)
{
    m_trustAsGit = true;
    m_gitAuthorityFile = QFile::encodeName(file);
    m_gitAuthorityFolder = QFile::encodeName(folder);
}

// One reply carries out one transfer: a second call returns without a signal. The order is reset,
// set options, perform, reset again, then report, with finished() last.
void DirectReply::Run()
{
    if (m_ran) {
        return;
    }
    m_ran = true;
    // A transfer started while another runs on this thread gets a handle of its own, with its
    // own connection, dropped when it ends.
    ThreadHandle& shared = threadHandle();
    ThreadHandle nested;
    if (shared.busy) {
        nested.curl = curl_easy_init();
    }
    ThreadHandle& handle = shared.busy ? nested : shared;
    CURL* curl = handle.curl;
    if (!curl) {
        fail(UnknownNetworkError, QStringLiteral("The transfer library did not start."));
        setFinished(true);
        emit finished();
        return;
    }
    // Reset keeps the live connections and TLS sessions.
    curl_easy_reset(curl);
    const QNetworkRequest req = request();
    const QByteArray url = req.url().toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Keeps dot segments such as /../ in the path as the request has them; libcurl would otherwise
    // fold them.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // An empty string also turns off proxies named in environment variables, in keeping with the
    // direct route Suits asks for.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect therefore reaches the caller as a plain 3xx reply without an error.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The request's own authorities when it names them (testing mode adds the test certificate),
    // else the system's, as the network layer loads them.
    const QList<QSslCertificate> authorities =
        m_trustAsGit ? QList<QSslCertificate>() : req.sslConfiguration().caCertificates();
    if (m_trustAsGit) {
        if (!m_gitAuthorityFile.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_gitAuthorityFile.constData());
        }
        if (!m_gitAuthorityFolder.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_CAPATH, m_gitAuthorityFolder.constData());
        }
    } else if (!authorities.isEmpty()) {
        // The PEM text is made again only when the list has changed; a nested handle starts empty
        // and makes its own.
        if (handle.authorityPem.isEmpty() || authorities != handle.authorities) {
            handle.authorities = authorities;
            handle.authorityPem.clear();
            for (const QSslCertificate& certificate : authorities) {
                handle.authorityPem += certificate.toPem();
            }
        }
        // With NOCOPY libcurl reads the handle's own buffer, so the text must stay unchanged until
        // the transfer ends.
        curl_blob blob{handle.authorityPem.data(), size_t(handle.authorityPem.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        // Clears libcurl's default folder, so that only the listed authorities count.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (m_transferTimeout > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_transferTimeout));
    }

    curl_slist* headers = nullptr;
    for (const QByteArray& name : req.rawHeaderList()) {
        const QByteArray value = req.rawHeader(name);
        // In libcurl's notation "Name;" sends a header with an empty value, while "Name:" removes
        // the header, which the two lines after the loop make use of.
        headers =
            curl_slist_append(headers, (value.isEmpty() ? name + ';' : name + ": " + value).constData());
    }
    // The network layer sends neither.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Accept:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    if (m_put || m_post) {
        // The body goes from the caller's buffer; its length is known, so no chunked encoding.
        if (m_put) {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_body.size()));
        } else {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        }
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &DirectReply::onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &DirectReply::onSeek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
        m_sent = 0;
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &DirectReply::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DirectReply::onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &DirectReply::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);

    // Started before the transfer, so that waiting for a server that sends nothing counts against
    // the timeout too.
    m_sinceMove.start();
    CURLcode code = CURLE_OK;
    {
        // The mark is cleared at the end of this block, so slots of the closing signals below can
        // already start a transfer on the thread's handle.
        const BusyHandle busy(handle);
        code = curl_easy_perform(curl);
    }
    curl_slist_free_all(headers);
    // The handle outlives this reply: nothing may point back at it.
    curl_easy_reset(curl);
    // The caller may reuse the body's buffer once it is free.
    m_body = QByteArray();

    // Checked before the code, since a stopped transfer returns an error code as well. Bytes not
    // yet read are discarded, and a transfer timeout is reported just like a cancel.
    if (m_aborted || m_timedOut) {
        close();
        m_data.clear();
        m_read = 0;
        fail(OperationCanceledError, QStringLiteral("Operation canceled"));
    } else if (code != CURLE_OK) {
        const QString detail =
            message[0] ? QString::fromLocal8Bit(message) : QString::fromLatin1(curl_easy_strerror(code));
        fail(transferError(code), detail);
    } else {
        headersDone();
        // libcurl counts a 404 as a success, so the status decides here. The body stays readable
        // along with the error.
        if (m_status >= 400) {
            fail(httpError(m_status), QStringLiteral("Error transferring %1 - server replied: %2")
                                          .arg(QString::fromLatin1(url), m_reason));
        }
    }
    setFinished(true);
    emit finished();
}

} // namespace kvo
