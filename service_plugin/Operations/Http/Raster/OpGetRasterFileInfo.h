#pragma once
// One page of a store listing: GET "<root>?prefix=<prefix>[&marker=<marker>]", read from the
// "ListBucketResult" XML (truncated flag and "Contents" entries). A body that is not XML counts
// as an empty, complete page; with a network error nothing is read. Error bodies are not read.

#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include <QList>

namespace kvo {

class YMR_SERVICE_EXPORT OpGetRasterFileInfo : public RasterOperation
{
    Q_OBJECT
public:
    OpGetRasterFileInfo();
    ~OpGetRasterFileInfo() override;

    using RasterOperation::Initialize;
    void Initialize(const AccessInfo& access, const QString& storeRoot, const QString& prefix,
                    const QString& marker);

    QString GetObjectKey() const { return m_prefix; }
    // "?prefix=..." and, with a marker, "&marker=..."; values percent-encoded.
    QString GetListQuery() const;
    bool IsTruncated() const { return m_truncated; }
    const QList<ContentInfo>& GetContents() const { return m_contents; }

    // Reads a listing body into the flag and entries (appending). Public for the list parser's tests.
    static void ParseListing(const QByteArray& body, bool& truncated, QList<ContentInfo>& contents);

protected:
    void ParseReplyData(QNetworkReply* reply) override;
    QString BrokenReplyMessage(const QString& reason) const override;
    void AppendObjectPath(QString& url) const override;

private:
    static const QString CurrentVersion;
    QString m_prefix;
    QString m_marker;
    bool m_truncated = false;
    QList<ContentInfo> m_contents;
};

} // namespace kvo
