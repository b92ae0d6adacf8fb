/*
 * Sets up the DELETE of one stored object: Initialize keeps the root and key, and AppendObjectPath
 * adds the key to the address.
 */
#include "service_plugin/Operations/Http/Raster/OpDeleteRasterFile.h"

namespace kvo {

const QString OpDeleteRasterFile::CurrentVersion = QStringLiteral("2.0.0");

OpDeleteRasterFile::OpDeleteRasterFile()
    : RasterOperation(QStringLiteral("deleterasterfile"), CurrentVersion, DELETE)
{
}

OpDeleteRasterFile::~OpDeleteRasterFile() = default;

void OpDeleteRasterFile::Initialize(const AccessInfo& access, const QString& storeRoot,
                                    const QString& objectKey)
{
    HttpOperation::Initialize(access, true);
    SetStoreRoot(storeRoot);
    m_objectKey = objectKey;
}

void OpDeleteRasterFile::AppendObjectPath(QString& url) const
{
    // The key is kept as given and encoded only here, so callers pass it unencoded.
    url += EncodeKey(m_objectKey);
}

} // namespace kvo
