#pragma once
// A GET or PUT whose transfer runs in the calling thread through libcurl, for the file transfers
// of the object store. The desktop network layer carries each reply on its own thread and hands every
// block to the caller's event loop, a few thread wake-ups per block: for many small files that
// cost as much as the transfer. Each thread keeps one libcurl handle, so connections stay alive
// from one request to the next, and new ones send without delay (TCP_NODELAY). A transfer
// started while another runs on the same thread (from one of its slots) gets a handle and a
// connection of its own.
//
// To its readers it is a QNetworkReply like the network layer's: the status and reason
// attributes and the headers, metaDataChanged once the final headers arrived, readyRead for each
// block, uploadProgress and downloadProgress, then errorOccurred on failure and finished. Errors
// take the network layer's codes: HTTP statuses as it maps them, a transfer that moved nothing for
// the transfer timeout or one aborted (abort(), also from a slot) as OperationCanceledError, and
// an aborted reply is closed. Redirects are not followed, HTTP/1.1 only, no proxy.

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kvo {

class NetworkSettings;

class YMR_SERVICE_EXPORT DirectReply : public QNetworkReply
{
public:
    // Whether the request can go this way with the same effect as through the network layer: a
    // GET without body or a PUT, http or https, no proxy for its URL, peers verified, no client
    // certificate, no SSL errors to ignore.
    static bool Suits(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                      const NetworkSettings& settings);

    // The request's raw headers are sent as they stand. verb is "GET", "PUT" (of body, with
    // uploadProgress as it goes) or "POST" (of body).
    DirectReply(const QNetworkRequest& request, int transferTimeout, const QByteArray& verb = "GET",
                const QByteArray& body = QByteArray());
    ~DirectReply() override;

    // Trusts the authorities as git's HTTP transport hands them to libcurl: those of file and of
    // folder (looked up by subject hash, read only as a peer needs them), in place of the
    // request's own or the system's. An empty one keeps libcurl's default for it, as git does.
    // Before Run.
    void TrustAsGit(const QString& file, const QString& folder);

    // Runs the transfer to its end; the signals are emitted from within. Once only.
    void Run();

    void abort() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onData(char* data, size_t size, size_t count, void* self);
    static size_t onRead(char* data, size_t size, size_t count, void* self);
    static int onSeek(void* self, qint64 offset, int origin);
    static int onProgress(void* self, qint64 downTotal, qint64 downNow, qint64 upTotal, qint64 upNow);
    void headersDone();
    void fail(NetworkError code, const QString& text);

    int m_transferTimeout = 0;
    bool m_trustAsGit = false;
    QByteArray m_gitAuthorityFile;
    QByteArray m_gitAuthorityFolder;
    bool m_put = false;
    bool m_post = false;
    QByteArray m_body;
    qint64 m_sent = 0;
    qint64 m_up = -1;
    // The reply's data not read yet: m_data from m_read on, then the block libcurl is handing
    // over (only while it does).
    QByteArray m_data;
    qint64 m_read = 0;
    const char* m_block = nullptr;
    qint64 m_blockSize = 0;
    int m_status = 0;
    QString m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_headersDone = false;
    bool m_aborted = false;
    bool m_timedOut = false;
    bool m_ran = false;
    qint64 m_down = -1;
    qint64 m_moved = 0;
    QElapsedTimer m_sinceMove;
};

} // namespace kvo
