#pragma once
// Removes one object: DELETE "<root>/<key>". Error replies are read by the frame.

#include "service_plugin/Operations/Http/Raster/RasterOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteRasterFile : public RasterOperation
{
    Q_OBJECT
public:
    OpDeleteRasterFile();
    ~OpDeleteRasterFile() override;

    using RasterOperation::Initialize;
    void Initialize(const AccessInfo& access, const QString& storeRoot, const QString& objectKey);

protected:
    void AppendObjectPath(QString& url) const override;

private:
    static const QString CurrentVersion;
    QString m_objectKey;
};

} // namespace kvo
