#include "service_plugin/Operations/Http/Raster/OpPutRasterFile.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace kvo {

namespace {

// The thread's last upload body, reused when no one holds it any more: a fresh buffer per file
// costs a page fault per page.
QByteArray& threadBody()
{
    static thread_local QByteArray body;
    return body;
}

// A buffer larger than this is given back after its file: one large texture must not stay held by
// a thread of a host that runs for days. The textures of a model are mostly smaller.
const int kKeptBodyBytes = 16 << 20;

void releaseLargeBody()
{
    QByteArray& body = threadBody();
    if (body.capacity() > kKeptBodyBytes) {
        body = QByteArray();
    }
}

} // namespace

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
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            failure = tr("Unable to read \"%1\": %2").arg(m_localFilePath, file.errorString());
        } else {
            const int size = int(std::min<qint64>(file.size(), std::numeric_limits<int>::max() - 1));
            QByteArray& buffer = threadBody();
            if (!buffer.isDetached() || buffer.capacity() < size) {
                buffer = QByteArray();
                buffer.reserve(size);
            }
            buffer.resize(size);
            qint64 got = size > 0 ? file.read(buffer.data(), size) : 0;
            if (got == size) {
                // A file that grew since its size was taken is read to its end.
                const QByteArray rest = file.readAll();
                buffer.append(rest);
                got += rest.size();
            }
            if (file.error() != QFileDevice::NoError || got != buffer.size() ||
                buffer.size() != file.size()) {
                buffer.clear();
                failure = tr("Unable to read \"%1\": %2").arg(m_localFilePath, file.errorString());
            } else {
                m_body = buffer;
            }
        }
    }
    if (!failure.isEmpty()) {
        Reset();
        m_body.clear();
        releaseLargeBody();
        m_errorMessage = failure;
        return false;
    }
    const bool ok = Send(m_progress);
    m_body.clear();
    releaseLargeBody();
    return ok;
}

} // namespace kvo
