#include "service_plugin/Operations/Http/Raster/OpGetRasterFile.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/TextureFolder.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"
#include "service_plugin/Utils/LogSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>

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

// A batch download's file: removed when dropped before it was written whole.
class StagedTextureFile : public QFile
{
public:
    explicit StagedTextureFile(const QString& name) : QFile(name) {}
    ~StagedTextureFile() override
    {
        if (!m_keep) {
            close();
            remove();
        }
    }
    void Keep() { m_keep = true; }

private:
    bool m_keep = false;
};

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
    m_batch = nullptr;
    m_staged.clear();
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
    const bool safe = m_batch ? m_batch->PrepareFolder(QFileInfo(GetLocalPath()).absolutePath(), &why)
                              : TextureFolder::IsSafe(GetLocalPath(), true, &why);
    if (!safe) {
        Reset();
        m_errorMessage = why;
        return false;
    }
    m_staged.clear();
    return Send(m_progress);
}

QString OpGetRasterFile::ReplyFilePath(QNetworkReply*, QString& why)
{
    const QString path = GetLocalPath();
    if (m_batch && !path.isEmpty()) {
        // The folder was checked by the batch; the file's place is checked when the batch puts
        // the file there.
        return path;
    }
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

std::unique_ptr<QFileDevice> OpGetRasterFile::OpenReplyFile(const QString& path, QString& why)
{
    if (!m_batch) {
        return RasterOperation::OpenReplyFile(path, why);
    }
    // A fresh name beside the file (created, never opened over another file), so the folder's
    // permissions and the user's umask apply as to the file itself.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto file = std::make_unique<StagedTextureFile>(
            path +
            QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Unbuffered: the data comes in blocks already, and the write buffer of a buffered file,
        // freed at every close, had the heap grow and shrink with each file.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            return file;
        }
        why = file->errorString();
        if (!file->exists()) {
            break;
        }
        file->Keep();
    }
    return nullptr;
}

bool OpGetRasterFile::PlaceReplyFile(QFileDevice& file)
{
    if (!m_batch) {
        return RasterOperation::PlaceReplyFile(file);
    }
    auto* staged = dynamic_cast<StagedTextureFile*>(&file);
    if (!staged) {
        return false;
    }
    staged->close();
    if (staged->error() != QFileDevice::NoError) {
        return false;
    }
    staged->Keep();
    m_staged = staged->fileName();
    return true;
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
    const QString written = m_batch ? m_staged : path;
    if (m_timestamp.isValid() && !ServiceUtil::SetTimestamp(written, m_timestamp, false)) {
        if (m_batch) {
            QFile::remove(m_staged);
        }
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER,
                               tr("Unable to set the date of \"%1\".").arg(path).toStdWString());
    }
    if (m_batch) {
        m_batch->Add(m_staged, path);
    }
}

} // namespace kvo
