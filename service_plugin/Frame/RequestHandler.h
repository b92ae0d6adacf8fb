#pragma once
// Carries out one HTTP exchange for its operation (a RequestSource): builds the request from the operation
// (URL, headers, body, on every method), records it in the traffic capture, sends it, and then
// either waits for the reply in a local event loop (user input held back) and has the operation
// process it, or wires the reply's signals to the operation and returns at once.
//
// Headers: a signed operation gets "Authorization" from the sign-in (LoginSession::SignRequest);
// an unsigned one whose content type is exactly "application/json" gets "X-YMR-ClientInfo", the
// operation's client info with the token pair as JSON; other operations get neither, and send the
// credentials of their URL as Basic credentials at once (not after the service's refusal). Every
// request gets its Content-Type, the transfer timeout and TLS configuration of NetworkSettings,
// and its replies ignore the settings' ignorable SSL errors.
//
// The requests of one thread share that thread's network access manager, so connections are kept
// alive from one operation to the next; each new connection gets TCP_NODELAY (LowDelaySockets).
// A file transfer waited for (RequestSource::IsFileTransfer) runs in the calling thread instead
// (DirectReply) when its request allows it; its reply reaches the operation the same way.
// The handler, its operation and the replies belong to the thread that created the operation; one
// request at a time.
//
// Failures never throw: an exception while building or sending is logged (as a ServiceException)
// and SendRequest returns false; the network layer's own failures come back as the reply's error.

#include "service_plugin/ServicePluginExport.h"

#include <QEventLoop>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>

#include <memory>

namespace kvo {

class DirectReply;
class RequestSource;

class YMR_SERVICE_EXPORT RequestHandler : public QObject
{
    Q_OBJECT
public:
    RequestHandler();
    ~RequestHandler() override;

    // The operation whose request is sent; not owned. Set by the operation's constructor.
    void SetOperation(RequestSource* operation) { m_operation = operation; }
    // Set by the operation's Initialize: true makes SendRequest wait for the reply.
    void SetWaitForReply(bool wait) { m_wait = wait; }
    bool IsWaitingForReply() const { return m_wait; }
    // The reply of the last request sent; null before the first and once it is deleted. Owned by
    // the network layer until the operation's reply processing schedules its deletion, except a
    // reply run in the calling thread (OwnsReply): the handler keeps that one until its next
    // request or its end, so no deletion is left waiting for an event loop.
    QNetworkReply* GetReply() const { return m_reply; }
    bool OwnsReply(const QNetworkReply* reply) const;

public slots:
    // Leaves the local event loop.
    virtual void Finished();
    // Logs the error at DEBUG; the reply's finished signal that always follows ends the wait, so
    // the reply is processed once, complete.
    virtual void Error(QNetworkReply::NetworkError error);
    // Logs at DEBUG and leaves the local event loop. No send connects it.
    virtual void SslError(const QList<QSslError>& errors);
    // Hands the reply's headers and data to the operation as they arrive; stops (aborts) the
    // reply when the operation refuses it (too large, or its file cannot be written).
    void ReplyDataArrived();

public:
    // Sends the bound operation's request. *trafficRow (may be null) receives the capture number
    // or -1. progress, when given, has a slot Update(qint64,qint64) that receives download and
    // upload progress. Waiting: true exactly when the operation's HTTP status after processing is
    // from 200 to 299. Not waiting: true when the request went to the network layer.
    virtual bool SendRequest(int* trafficRow, QObject* progress);

private:
    RequestSource* m_operation = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<DirectReply> m_direct;
    bool m_wait = false;
    QEventLoop m_loop;
};

} // namespace kvo
