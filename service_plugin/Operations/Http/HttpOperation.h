#pragma once
// The base of every call of the service's REST interface. A subclass gives its operation id and
// version, method, content type and whether it is signed; its Initialize sets the path behind
// the service URL and the request data; its ParseReplyData override calls the base first and
// then reads the reply data into its result.
//
//     OpSomething op;                  // on the caller's stack
//     op.Initialize(access, true);     // wait for the reply
//     if (!op.Execute()) ... op.GetHttpStatus(), op.GetError(), op.GetErrorMessage()
//
// Execute never throws. A reply counts as success when its status is from 200 to 299 and it
// passes the checks below; anything else leaves on the operation (reply -> fields):
//   401 (network error 204)             status as sent, the session marked expired (the
//                                       sign-in's expired mark, LoginSession), message "Your
//                                       session has expired or you do not have permissions..."
//   error with a JSON body, ErrorCode n  status 500, network error 203, error code n, message
//                                       the body's "Message"
//   error with a JSON body, ErrorCode 0  status and error as sent, error code 0, message the
//                                       "Message" or the generic text
//   error with a text/HTML body          status and error as sent, message "<heading> -
//                                       <paragraph>" of the page as plain text, or the generic
//                                       text when the page has neither
//   error without body                  the reason phrase, or the generic text
//   no answer (dropped, timed out)      status 0, the network layer's error, the generic text
//                                       "Service, \"<host>\", encountered a network/service
//                                       error: <error text>"
//   200 text reply holding "500" (and   status 500, network error 203, "Failed to parse json
//   not "Scenario") or "failed"         data."
//   200 JSON that does not parse        status 500, network error 299, "Failed to parse json data."
//   2xx whose body broke off (the       status 500, the network layer's error, whatever the
//   connection ended or fell silent     operation read of it; message BrokenReplyMessage, a file
//   before its Content-Length)          download's partial file dropped
// A 200 JSON reply is a success whatever its "ErrorCode"; the code is stored. After a failure
// the reply data is empty. Texts of the service are read as UTF-8; no message holds credentials.
//
// Not waiting (Initialize with wait false): Execute returns at once; the reply is processed once
// when it has finished, then OperationFinished() is emitted once and the owner calls Terminate.
// Requests have the transfer timeout of NetworkSettings and no retry.
//
// Reply sizes are capped per kind of operation (ReplyLimit): JSON, text and listings are small
// and kept in memory (DefaultReplyLimit); an operation that downloads a file names it in
// ReplyFilePath and its body goes to disk as it arrives. A reply whose Content-Length or data
// exceeds the cap is stopped at once and the operation fails (status 0, network error 5, "The
// service's reply is larger than ... and was stopped."), so an endless reply cannot grow the
// host's memory.
//
// An operation belongs to the thread that creates it; one request at a time.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ClientInfo.h"
#include "service_plugin/Frame/RequestHandler.h"
#include "service_plugin/Frame/RequestSource.h"
#include "service_plugin/Operations/Http/RequestData.h"
#include "service_plugin/Operations/ServiceOperation.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/JsonTree.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QRegExp>
#include <QSaveFile>
#include <QSslError>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace kvo {

class YMR_SERVICE_EXPORT HttpOperation : public ServiceOperation, public RequestSource
{
    Q_OBJECT
public:
    HttpOperation(const QString& name, const QString& version, HttpMethod method, const QString& contentType,
                  bool sign);
    ~HttpOperation() override;

    // Also empties the reply data and the network error; path and request data stay, so
    // Execute again sends the same request.
    void Reset() override;
    bool Execute() override;
    // Reset, take the access, wait or not. Subclasses call it first, then set path and data.
    virtual void Initialize(const AccessInfo& access, bool wait);
    // Running false; true when the HTTP status is from 200 to 299.
    virtual bool Terminate();

    // The access's service URL with the account's credentials, then the path (and with withQuery
    // a "?" and the request data). Invalid when the path would leave the service's host and port.
    QUrl GetRequestUrl(bool withQuery) const override;
    // The body (see RequestData); sent with every method, GET and DELETE included.
    QByteArray GetRequestData() const override;

    void AddPostData(const QString& text);
    void AddQueryItem(const QString& name, const QString& value);
    void SetQueryItem(const QString& name, const QString& value);
    // Pairs in order when both lists have the same length above 0; else nothing.
    void AddQueryItems(const QStringList& names, const QStringList& values);
    // Both texts split at the separator (empty parts kept); pairs when the counts agree.
    void AddQueryItems(const QString& names, const QString& values, const QRegExp& separator);
    void AddQuery(const QByteArray& query);

    // Locale, account, identity ids, operation name and version, and with withTokens the
    // access-token pair (the client-info header; form fields carry it without).
    ClientInfo GetClientInfo(bool withTokens) const override;

    const QByteArray& GetReplyData() const { return m_replyData; }
    // decode: the body percent-decoded; else as UTF-8. Trimmed.
    QString GetReplyDataAsString(bool decode) const;
    // GetReplyDataAsString(true) read as JSON (ReplyBody::Json).
    JsonTree GetReplyJson() const;

    const AccessInfo& GetAccessInfo() const { return m_access; }
    void SetAccessInfo(const AccessInfo& access);
    const QString& GetPath() const { return m_path; }
    const QString& GetMimeType() const override { return m_contentType; }
    HttpMethod GetHttpMethod() const override { return m_method; }
    bool IsOAuthHeaderRequired() const override { return m_sign; }
    QString GetOperationName() const override { return GetName(); }
    int GetReplyStatus() const override { return GetHttpStatus(); }
    QObject* GetReplyReceiver() override { return this; }
    QNetworkReply::NetworkError GetError() const { return m_networkError; }
    int GetTrafficRow() const { return m_trafficRow; }
    RequestHandler& GetRequestHandler() { return m_handler; }

signals:
    void OperationFinished();

public:
    // The cap of JSON, text and listing replies.
    static constexpr qint64 DefaultReplyLimit = 16 * 1024 * 1024;
    // Called by the request handler as a reply's headers and data arrive: checks the cap and
    // writes a file download's data to its file. False: the reply is to be stopped (the reason is
    // kept and reported when the reply is processed).
    bool ReplyDataArrived(QNetworkReply* reply) override;

public slots:
    // Reply processing, called by the request handler. The reply is processed once, however many
    // of its signals arrive; it is then scheduled for deletion.
    void OnReplyReceived(QNetworkReply* reply) override;
    virtual void OnReplyReceived();
    // Processes the reply only when it has finished already; otherwise its finished signal will.
    virtual void OnReplyError(QNetworkReply::NetworkError error);
    virtual void OnReplyError(const QList<QSslError>& errors);

protected:
    void SetPath(const QString& path) { m_path = path; }
    // For families that read their replies without the base's ParseReplyData (the object store's).
    void SetNetworkError(QNetworkReply::NetworkError error) { m_networkError = error; }
    // Sends with the given progress receiver (families whose transfers report progress).
    bool Send(QObject* progress);
    // Reads and checks the reply (the table above); throws ServiceException on every failure.
    virtual void ParseReplyData(QNetworkReply* reply);
    // The message of an answer that broke off after its 2xx status; reason: the network layer's,
    // masked. Operations whose users see the message name what failed.
    virtual QString BrokenReplyMessage(const QString& reason) const;
    // The reply body read as a JSON array or object; empty when the body is empty or of the
    // other kind; ServiceException 0x701 (status 500, network error 299) when it does not parse.
    QList<QVariant> GetJsonDataList();
    QMap<QString, QVariant> GetJsonDataMap();

    // The most bytes of a reply body this operation accepts.
    virtual qint64 ReplyLimit() const { return DefaultReplyLimit; }
    // The file that a successful reply's body is written to as it arrives; empty (the default)
    // keeps the body in memory. why, when set, refuses the reply (the file may not be written).
    virtual QString ReplyFilePath(QNetworkReply* reply, QString& why);
    // For operations with a ReplyFilePath, inside ParseReplyData of a successful reply: takes the
    // last data and puts the file in place (written under a temporary name until then). False
    // with why when the body was not written whole.
    bool CommitReplyFile(QNetworkReply* reply, QString& why);
    // The device a file download is written to, opened; null with why when it cannot be opened.
    // The default writes under a temporary name beside path (QSaveFile); dropping the device
    // before PlaceReplyFile leaves path as it was.
    virtual std::unique_ptr<QFileDevice> OpenReplyFile(const QString& path, QString& why);
    // Puts a completely written download in place; the default commits the QSaveFile, which
    // flushes it to disk and renames it over path. False when that fails (why from the device).
    virtual bool PlaceReplyFile(QFileDevice& file);

private:
    QVariant parseJson();

    bool m_sign;
    QString m_contentType;
    HttpMethod m_method;
    AccessInfo m_access;
    QString m_path;
    RequestData m_requestData;
    RequestHandler m_handler;
    QByteArray m_replyData;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    int m_trafficRow = -1;
    // Set when a request goes out, cleared by its processing: a reply is processed once.
    bool m_awaitingReply = false;
    // The file of a streamed reply (until committed), its bytes so far, whether ReplyFilePath was
    // asked, and why the reply was stopped (empty while it runs).
    std::unique_ptr<QFileDevice> m_replyFile;
    qint64 m_replyBytes = 0;
    bool m_replyFileAsked = false;
    QString m_replyStopped;
};

} // namespace kvo
