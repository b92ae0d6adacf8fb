#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace kvo {

namespace {

// The key's part from its fourth "/" on, as "/<folder>/.../<file>"; empty when it is missing or
// any part is empty, "." or "..", or holds a backslash.
QString texturePart(const QString& key)
{
    int slash = -1;
    for (int i = 0; i < 4; ++i) {
        slash = key.indexOf(QLatin1Char('/'), slash + 1);
        if (slash < 0) {
            return QString();
        }
    }
    const QString part = key.mid(slash);
    const QStringList parts = part.mid(1).split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..") ||
            p.contains(QLatin1Char('\\')) || p.contains(QChar(0))) {
            return QString();
        }
    }
    return part;
}

} // namespace

const QString OpGetRasterFile::CurrentVersion = QStringLiteral("2.0.0");

OpGetRasterFile::OpGetRasterFile() : RasterOperation(QStringLiteral("getrasterfile"), CurrentVersion, GET) {}

OpGetRasterFile::~OpGetRasterFile() = default;

void OpGetRasterFile::Initialize(const AccessInfo& access, const QString& storeRoot, const QString& objectKey,
                                 const QString& modelFolder, const QDateTime& timestamp, QObject* progress)
{
    HttpOperation::Initialize(access, true);
    SetStoreRoot(storeRoot);
    m_objectKey = objectKey;
    m_modelFolder = modelFolder;
    m_timestamp = timestamp;
    m_progress = progress;
}

QString OpGetRasterFile::GetLocalPath() const
{
    const QString part = texturePart(m_objectKey);
    if (part.isEmpty()) {
        return QString();
    }
    return QDir::cleanPath(m_modelFolder + QLatin1Char('/') + ServiceUtil::GetRasterDataRelativePath() +
                           part);
}

bool OpGetRasterFile::Execute()
{
    if (GetLocalPath().isEmpty()) {
        Reset();
        m_errorMessage = tr("The object key \"%1\" does not name a texture file.").arg(m_objectKey);
        return false;
    }
    return Send(m_progress);
}

void OpGetRasterFile::AppendObjectPath(QString& url) const
{
    url += EncodeKey(m_objectKey);
}

void OpGetRasterFile::ParseReplyData(QNetworkReply* reply)
{
    if (!reply) {
        m_httpStatus = 500;
        SetNetworkError(QNetworkReply::UnknownNetworkError);
        return;
    }
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    SetNetworkError(reply->error());
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }
    const QString path = GetLocalPath();
    const QFileInfo file(path);
    const QString textures =
        QDir::cleanPath(m_modelFolder + QLatin1Char('/') + ServiceUtil::GetRasterDataRelativePath());
    if (!QDir().mkpath(file.absolutePath())) {
        throw ServiceException(
            logsrc::OpGetRasterFile, __LINE__, SEC_CREATE_FOLDER,
            tr("Unable to create local directory \"%1\"").arg(file.absolutePath()).toStdWString());
    }
    // A link inside the texture folder must not carry the file elsewhere.
    const QString canonicalTextures = QFileInfo(textures).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (canonicalTextures.isEmpty() ||
        !(canonicalFolder + QLatin1Char('/')).startsWith(canonicalTextures + QLatin1Char('/'))) {
        throw ServiceException(
            logsrc::OpGetRasterFile, __LINE__, SEC_INVALID_ARGUMENT,
            tr("The object key \"%1\" does not name a texture file.").arg(m_objectKey).toStdWString());
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(reply->readAll()) < 0 || !out.commit()) {
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER,
                               tr("Unable to write \"%1\": %2").arg(path, out.errorString()).toStdWString());
    }
    if (m_timestamp.isValid() && !ServiceUtil::SetTimestamp(path, m_timestamp, false)) {
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER,
                               tr("Unable to set the date of \"%1\".").arg(path).toStdWString());
    }
}

} // namespace kvo
