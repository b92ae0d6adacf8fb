#pragma once
// Uploads one local texture file: PUT "<root>/<key>" with the whole file as body and the
// server-side-encryption header (added by the request handler for this operation). The key is
// the key prefix followed by the file's path from the "/" that ends its last "TerrainTextures/".
//
// The file is read before anything is sent: a file that cannot be read (or a path without
// "TerrainTextures/") fails Execute with a message and sends nothing, so a stored object is
// never replaced by an empty one.

#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

#include <QPointer>

namespace kvo {

class YMR_SERVICE_EXPORT OpPutRasterFile : public RasterOperation
{
    Q_OBJECT
public:
    OpPutRasterFile();
    ~OpPutRasterFile() override;

    using RasterOperation::Initialize;
    void Initialize(const AccessInfo& access, const QString& storeRoot, const QString& keyPrefix,
                    const QString& localFilePath, QObject* progress);
    bool Execute() override;
    bool IsFileTransfer() const override { return true; }
    // The bytes read by Execute.
    QByteArray GetRequestData() const override { return m_body; }

    // Empty when the path has no "TerrainTextures/".
    QString GetObjectKey() const;

protected:
    void AppendObjectPath(QString& url) const override;

private:
    static const QString CurrentVersion;
    QString m_keyPrefix;
    QString m_localFilePath;
    QPointer<QObject> m_progress;
    QByteArray m_body;
};

} // namespace kvo
