#pragma once
// Base of the calls of the object store of terrain textures, which speaks the S3 REST protocol at
// the service host: the URL is the service URL with the account's credentials (sent by the
// network layer as Basic credentials when the store asks, and only to the service host), the
// store root (the model's RasterUrlRoot) and what the subclass appends. Form content type, no
// "Authorization" of our own, no client-info header; always waiting.
//
// Object keys are the model's RasterUrlPath, "/", the texture folder and "/" with the file name.
// In the URL every part of a key is percent-encoded, so no key can change the request's host,
// query or fragment.

#include "service_plugin/Operations/Http/HttpOperation.h"

#include <QDateTime>

namespace kvo {

class YMR_SERVICE_EXPORT RasterOperation : public HttpOperation
{
    Q_OBJECT
public:
    // One entry of a store listing.
    struct ContentInfo
    {
        QString Key;
        // Null when the listing gave none.
        QDateTime LastModified;
        quint64 Size = 0;
    };

    RasterOperation(const QString& name, const QString& version, HttpMethod method);
    ~RasterOperation() override;

    // Service URL, store root, AppendObjectPath; invalid when the result would leave the host.
    QUrl GetRequestUrl(bool withQuery) const override;
    const QString& GetStoreRoot() const { return m_storeRoot; }

    // "/" and the key, each part percent-encoded.
    static QString EncodeKey(const QString& key);

protected:
    void SetStoreRoot(const QString& root) { m_storeRoot = root; }
    // Appends the URL part behind the store root; nothing here.
    virtual void AppendObjectPath(QString& url) const;

private:
    QString m_storeRoot;
};

} // namespace kvo

Q_DECLARE_METATYPE(kvo::RasterOperation::ContentInfo)
