#pragma once
// Fetches a model's preview image from the service's form endpoint: a GET whose query carries the
// items "ClientInfo" (the client information without tokens, kept from the first call) and
// "AccountModel" (the model object), each percent-encoded JSON, and no body. The request goes
// through the frame like any other, its credentials in its header: the image reaches the page
// that shows it as data, never its address.

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpGetModelPreview : public HttpOperation
{
    Q_OBJECT
public:
    OpGetModelPreview();
    ~OpGetModelPreview() override;

    using HttpOperation::Initialize;
    // Waits; the path stays the form endpoint's.
    void Initialize(const AccessInfo& access);
    // Sets the model whose preview the next Execute fetches; gives the query it sends.
    QString GetPreviewUrl(const ModelInfo& model);

    // The endpoint with the query of the last GetPreviewUrl, whatever withQuery says.
    QUrl GetRequestUrl(bool withQuery) const override;
    // Empty: everything travels in the query.
    QByteArray GetRequestData() const override;

    // After a successful reply: the picture's bytes and its media type ("image/png").
    const QByteArray& GetImage() const { return GetReplyData(); }
    const QString& GetImageType() const { return m_imageType; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    bool m_hasClientInfo = false;
    QString m_query;
    QString m_imageType;
};

} // namespace kvo
