/*
 * Builds the query that identifies a model's preview image and fetches the image with GET.
 * GetPreviewUrl has to run before the request: it stores the query in m_query, and GetRequestUrl
 * attaches it to the address.
 */
#include "service_plugin/Operations/Http/GroupModel/OpGetModelPreview.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpGetModelPreview::CurrentVersion = QStringLiteral("2.0.0");

OpGetModelPreview::OpGetModelPreview()
    : HttpOperation(QStringLiteral("getmodelpreview"), CurrentVersion, GET, kstr_MIME_FORM, false)
{
    SetPath(kstr_FORM_ENDPOINT_PATH);
}

OpGetModelPreview::~OpGetModelPreview() = default;

void OpGetModelPreview::Initialize(const AccessInfo& access)
{
    HttpOperation::Initialize(access, true);
}

QString OpGetModelPreview::GetPreviewUrl(const ModelInfo& model)
{
    // Each value is percent-encoded here and again as a query item: the service decodes twice.
    if (!m_hasClientInfo) {
        QString clientInfo;
        JsonUtil::ToJson(GetClientInfo(false), clientInfo);
        // A "{" becomes "%7B" here and "%257B" when the query item is encoded.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(clientInfo));
        if (!encoded.isEmpty()) {
            AddQueryItem(QStringLiteral("ClientInfo"), encoded);
            m_hasClientInfo = true;
        }
    }
    QString modelJson;
    JsonUtil::ToJson(model, modelJson);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(modelJson));
    if (!encoded.isEmpty()) {
        // Replaces the previous model, so one operation can build queries for several models in
        // turn.
        SetQueryItem(QStringLiteral("AccountModel"), encoded);
    }
    // Names the base explicitly because this class's own GetRequestData returns nothing. The
    // result is the query alone, not a complete address.
    m_query = QString::fromUtf8(HttpOperation::GetRequestData());
    return m_query;
}

QUrl OpGetModelPreview::GetRequestUrl(bool) const
{
    QUrl url = HttpOperation::GetRequestUrl(false);
    if (url.isValid() && !m_query.isEmpty()) {
        // The query is already encoded; strict mode takes it without trying to repair it.
        url.setQuery(m_query, QUrl::StrictMode);
    }
    return url;
}

QByteArray OpGetModelPreview::GetRequestData() const
{
    // The fields travel in the URL, so the body stays empty.
    return QByteArray();
}

void OpGetModelPreview::ParseReplyData(QNetworkReply* reply)
{
    // Cleared first, so no earlier type remains if the base call throws.
    m_imageType.clear();
    HttpOperation::ParseReplyData(reply);
    // Keeps the media type only: "image/png; charset=utf-8" gives "image/png", a missing header an
    // empty string.
    m_imageType = reply->header(QNetworkRequest::ContentTypeHeader)
                      .toString()
                      .section(QLatin1Char(';'), 0, 0)
                      .trimmed();
}

} // namespace kvo
