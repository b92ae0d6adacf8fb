#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/TextureFolder.h"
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
    m_expectedSize = 0;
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
    QString why;
    if (!TextureFolder::IsSafe(GetLocalPath(), true, &why)) {
        Reset();
        m_errorMessage = why;
        return false;
    }
    return Send(m_progress);
}

QString OpGetRasterFile::ReplyFilePath(QNetworkReply*, QString& why)
{
    const QString path = GetLocalPath();
    // Every folder from "Resources" on is made or passed as a real folder, and the file is no link:
    // a link in the texture folder must not carry the file elsewhere.
    if (path.isEmpty() || !TextureFolder::MakeFolders(QFileInfo(path).absolutePath(), &why) ||
        !TextureFolder::IsSafe(path, true, &why)) {
        if (why.isEmpty()) {
            why = tr("The object key \"%1\" does not name a texture file.").arg(m_objectKey);
        }
        return QString();
    }
    return path;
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
    QString why;
    if (!CommitReplyFile(reply, why)) {
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER, why.toStdWString());
    }
    if (m_timestamp.isValid() && !ServiceUtil::SetTimestamp(path, m_timestamp, false)) {
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER,
                               tr("Unable to set the date of \"%1\".").arg(path).toStdWString());
    }
}

} // namespace kvo
