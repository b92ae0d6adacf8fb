#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"

#include <QFile>

namespace kvo {

const QString OpPutRasterFile::CurrentVersion = QStringLiteral("2.0.0");

OpPutRasterFile::OpPutRasterFile() : RasterOperation(QStringLiteral("putrasterfile"), CurrentVersion, PUT) {}

OpPutRasterFile::~OpPutRasterFile() = default;

void OpPutRasterFile::Initialize(const AccessInfo& access, const QString& storeRoot, const QString& keyPrefix,
                                 const QString& localFilePath, QObject* progress)
{
    HttpOperation::Initialize(access, true);
    SetStoreRoot(storeRoot);
    m_keyPrefix = keyPrefix;
    m_localFilePath = localFilePath;
    m_progress = progress;
    m_body.clear();
}

QString OpPutRasterFile::GetObjectKey() const
{
    const QString marker = QStringLiteral("TerrainTextures/");
    const int at = m_localFilePath.lastIndexOf(marker);
    if (at < 0) {
        return QString();
    }
    return m_keyPrefix + m_localFilePath.mid(at + marker.size() - 1);
}

void OpPutRasterFile::AppendObjectPath(QString& url) const
{
    url += EncodeKey(GetObjectKey());
}

bool OpPutRasterFile::Execute()
{
    m_body.clear();
    QString failure;
    if (GetObjectKey().isEmpty()) {
        failure = tr("\"%1\" is not a terrain texture file.").arg(m_localFilePath);
    } else {
        QFile file(m_localFilePath);
        if (!file.open(QIODevice::ReadOnly)) {
            failure = tr("Unable to read \"%1\": %2").arg(m_localFilePath, file.errorString());
        } else {
            m_body = file.readAll();
            if (file.error() != QFileDevice::NoError || m_body.size() != file.size()) {
                failure = tr("Unable to read \"%1\": %2").arg(m_localFilePath, file.errorString());
            }
        }
    }
    if (!failure.isEmpty()) {
        Reset();
        m_body.clear();
        m_errorMessage = failure;
        return false;
    }
    const bool ok = Send(m_progress);
    m_body.clear();
    return ok;
}

} // namespace kvo
