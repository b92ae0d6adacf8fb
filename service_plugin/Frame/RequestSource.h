#pragma once
// What the request handler reads from the operation whose request it sends, and where it hands
// the reply. The operation object is also the QObject that receives a reply not waited for: its
// slots OnReplyReceived() and OnReplyError(QNetworkReply::NetworkError) are wired to the reply.

#include "service_plugin/Common/ClientInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkReply;
class QObject;

namespace kvo {

class YMR_SERVICE_EXPORT RequestSource
{
public:
    enum HttpMethod
    {
        GET = 0,
        POST = 1,
        PUT = 2,
        DELETE = 3
    };

    virtual ~RequestSource();

    // The service URL with the path, and with withQuery the request data as query.
    virtual QUrl GetRequestUrl(bool withQuery) const = 0;
    virtual QByteArray GetRequestData() const = 0;
    virtual HttpMethod GetHttpMethod() const = 0;
    virtual const QString& GetMimeType() const = 0;
    // Signed requests carry "Authorization" from the sign-in.
    virtual bool IsOAuthHeaderRequired() const = 0;
    virtual ClientInfo GetClientInfo(bool withTokens) const = 0;
    // The operation id, e.g. the object-store upload that asks for encryption at rest.
    virtual QString GetOperationName() const = 0;
    // A file transfer waited for (object-store downloads and uploads): such a request may run in
    // the calling thread instead of the network layer's (DirectReply).
    virtual bool IsFileTransfer() const { return false; }

    // Called as the reply's headers and data arrive, before it has finished: the operation checks
    // its size cap and may take the data (a file download). False: the reply is to be stopped.
    virtual bool ReplyDataArrived(QNetworkReply* reply) = 0;
    // Processes the reply; afterwards GetReplyStatus is the HTTP status it settled on.
    virtual void OnReplyReceived(QNetworkReply* reply) = 0;
    virtual int GetReplyStatus() const = 0;
    virtual QObject* GetReplyReceiver() = 0;
};

} // namespace kvo
