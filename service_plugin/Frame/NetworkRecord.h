#pragma once
// One captured HTTP exchange of the traffic capture. Credentials are hidden before a record is
// made (URL user info, credential headers, token and password members of textual bodies).

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace kvo {

struct YMR_SERVICE_EXPORT NetworkRecord
{
    // The number NetworkModel::AddRequest handed out for it.
    int number = -1;
    QString url;
    QString method;
    // -1 until the reply arrives.
    int status = -1;
    QMap<QByteArray, QByteArray> requestHeaders;
    int sentBytes = 0;
    // Kept only for a textual content type.
    QByteArray requestBody;
    QMap<QByteArray, QByteArray> responseHeaders;
    // -1 until the reply arrives.
    int receivedBytes = -1;
    QByteArray responseBody;
    QDateTime sentAt;
    // Invalid until the reply arrives.
    QDateTime receivedAt;
};

} // namespace kvo
