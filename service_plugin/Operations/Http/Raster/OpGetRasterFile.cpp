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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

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

// Sets both times of an open file, as ServiceUtil::SetTimestamp does by path.
bool setTimestamp(int fd, const QDateTime& time)
{
    const qint64 ms = time.toUTC().toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(ms / 1000);
    times[0].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    times[1] = times[0];
    return ::futimens(fd, times) == 0;
}

// Files up to this size reach the file system in one write: the page cache then holds them in
// large pages, which cost less to fill and to write back than the network's 16 KB blocks one by
// one (2,000 files of 100 KB: 0.12 s of processor time written whole, 0.17-0.23 s in blocks).
constexpr qint64 kGatherBytes = 1024 * 1024;

// The thread's buffer for that, kept from file to file so that no file takes fresh memory.
struct GatherBuffer
{
    std::unique_ptr<char[]> data;
    // A file written on the same thread meanwhile (a transfer started from a slot of a running
    // one) writes its blocks directly.
    bool busy = false;
};
thread_local GatherBuffer t_gather;

// A staged file just created: its name and open descriptor, or the errno of its failure (fd -1).
struct MadeFile
{
    QString name;
    int fd = -1;
    int error = 0;
};

// Creates the staged file of target under a fresh name beside it (never opens one that exists),
// so the folder's permissions and the user's umask apply as to the file itself; recognisable as
// staged, so a file a killed download left is neither listed for an upload nor kept for ever.
MadeFile createStaged(const QString& target)
{
    MadeFile made;
    for (int attempt = 0; attempt < 8; ++attempt) {
        made.name = TextureFolder::StagedName(target, QRandomGenerator::global()->generate());
        made.fd =
            ::open(QFile::encodeName(made.name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made.fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    made.error = made.fd < 0 ? errno : 0;
    return made;
}

// A download's file, staged under TextureFolder::StagedName beside its target, on a descriptor of
// its own that outlives the QFile: a batch takes it for the early writeback and the flush, so the
// file is opened once. Removed when dropped before it was written whole. Its blocks are gathered
// in the thread's buffer and written out when it fills and by WriteOut.
class StagedTextureFile : public QFile
{
public:
    StagedTextureFile(const QString& target, const QString& staged)
        : QFile(staged), m_target(target), m_name(staged)
    {
    }
    ~StagedTextureFile() override
    {
        close();
        if (m_gather) {
            m_gather->busy = false;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            QFile::remove(m_name);
        }
    }
    // The target: what a failure names. A QFile opened on a descriptor forgets its name anyway.
    QString fileName() const override { return m_target; }
    const QString& Staged() const { return m_name; }
    // Takes the staged file createStaged made (its descriptor, now the file's). Unbuffered: the
    // data comes in blocks already, and the write buffer of a buffered file, freed at every
    // close, had the heap grow and shrink with each file.
    bool Adopt(int fd)
    {
        m_fd = fd;
        if (!t_gather.busy) {
            if (!t_gather.data) {
                t_gather.data.reset(new char[kGatherBytes]);
            }
            t_gather.busy = true;
            m_gather = &t_gather;
        }
        return open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    }
    // Writes what was gathered. False with the reason as errorString.
    bool WriteOut()
    {
        if (m_failed) {
            return false;
        }
        if (!m_gather || m_gathered == 0) {
            return true;
        }
        const bool written = writeFully(m_gather->data.get(), m_gathered);
        m_gathered = 0;
        return written;
    }
    // The descriptor, now the caller's; the file stays. After WriteOut.
    int Take()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Gives the file its time (when valid), flushes it whole to disk, renames it over the target
    // and flushes the target's folder (folder: a descriptor of it, or -1), as one download alone
    // does: after a crash the target is the old file or the whole new one with its time, and a
    // download reported done stays done. False with the reason as errorString; the staged file is
    // gone either way.
    bool Place(const QDateTime& time, int folder)
    {
        // close() forgets an error of our own.
        QString why = WriteOut() ? QString() : errorString();
        close();
        if (why.isEmpty() && error() != QFileDevice::NoError) {
            why = errorString();
        }
        // Set through the descriptor before the rename: the target never shows the file without
        // its time. fsync then writes the time with the data.
        if (why.isEmpty() && time.isValid() && !setTimestamp(m_fd, time)) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (why.isEmpty() && (time.isValid() ? ::fsync(m_fd) : ::fdatasync(m_fd)) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (::close(m_fd) != 0 && why.isEmpty()) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        m_fd = -1;
        // A link or folder put in the target's place meanwhile is not replaced.
        if (why.isEmpty() && !TextureFolder::IsSafe(m_target, true, &why) && why.isEmpty()) {
            why = QStringLiteral("not a regular file");
        }
        if (why.isEmpty() &&
            ::rename(QFile::encodeName(m_name).constData(), QFile::encodeName(m_target).constData()) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        if (!why.isEmpty()) {
            QFile::remove(m_name);
            setErrorString(why);
            return false;
        }
        // The rename outlives a crash only once the folder is flushed.
        const int own =
            folder >= 0
                ? -1
                : ::open(QFile::encodeName(m_target.left(m_target.lastIndexOf(QLatin1Char('/')))).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool flushed = (folder >= 0 || own >= 0) && ::fsync(folder >= 0 ? folder : own) == 0;
        if (!flushed) {
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (own >= 0) {
            ::close(own);
        }
        return flushed;
    }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (!m_gather) {
            return QFile::writeData(data, len);
        }
        if (m_failed || (m_gathered + len > kGatherBytes && !WriteOut())) {
            return -1;
        }
        if (len > kGatherBytes) {
            return writeFully(data, len) ? len : -1;
        }
        std::memcpy(m_gather->data.get() + m_gathered, data, size_t(len));
        m_gathered += len;
        return len;
    }

private:
    bool writeFully(const char* data, qint64 len)
    {
        while (len > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(len));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write that moves nothing without an error is a full disk.
                setErrorString(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC)));
                m_failed = true;
                return false;
            }
            data += n;
            len -= n;
        }
        return true;
    }

    QString m_target;
    QString m_name;
    int m_fd = -1;
    GatherBuffer* m_gather = nullptr;
    qint64 m_gathered = 0;
    bool m_failed = false;
};

} // namespace

const QString OpGetRasterFile::CurrentVersion = QStringLiteral("2.0.0");

OpGetRasterFile::OpGetRasterFile() : RasterOperation(QStringLiteral("getrasterfile"), CurrentVersion, GET) {}

OpGetRasterFile::~OpGetRasterFile()
{
    dropStaged();
}

void OpGetRasterFile::dropStaged()
{
    if (m_stagedFd >= 0) {
        ::close(m_stagedFd);
        m_stagedFd = -1;
        QFile::remove(m_staged);
    }
    m_staged.clear();
    releaseFolder();
}

void OpGetRasterFile::releaseFolder()
{
    if (m_folderHold >= 0) {
        ::close(m_folderHold);
        m_folderHold = -1;
    }
}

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
    dropStaged();
    m_batch = nullptr;
    const QString part = texturePart(m_objectKey);
    m_localPath = part.isEmpty() ? QString()
                                 : QDir::cleanPath(m_modelFolder + QLatin1Char('/') +
                                                   ServiceUtil::GetRasterDataRelativePath() + part);
}

QString OpGetRasterFile::GetLocalPath() const
{
    return m_localPath;
}

bool OpGetRasterFile::Execute()
{
    if (GetLocalPath().isEmpty()) {
        Reset();
        m_errorMessage = tr("The object key \"%1\" does not name a texture file.").arg(m_objectKey);
        return false;
    }
    QString why;
    const bool safe =
        m_batch ? m_batch->PrepareFolder(m_localPath.left(m_localPath.lastIndexOf(QLatin1Char('/'))), &why)
                : TextureFolder::IsSafe(m_localPath, true, &why);
    if (!safe) {
        Reset();
        m_errorMessage = why;
        return false;
    }
    dropStaged();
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
    // A batch holds its folders for staging itself.
    if (!m_batch) {
        releaseFolder();
        m_folderHold = TextureFolder::HoldForStaging(path.left(path.lastIndexOf(QLatin1Char('/'))));
    }
    const MadeFile made = createStaged(path);
    if (made.fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(made.error));
        return nullptr;
    }
    auto file = std::make_unique<StagedTextureFile>(path, made.name);
    if (!file->Adopt(made.fd)) {
        why = file->errorString();
        return nullptr;
    }
    return file;
}

bool OpGetRasterFile::PlaceReplyFile(QFileDevice& file)
{
    auto* staged = dynamic_cast<StagedTextureFile*>(&file);
    if (!staged) {
        return false;
    }
    if (!m_batch) {
        const bool placed = staged->Place(m_timestamp, m_folderHold);
        releaseFolder();
        return placed;
    }
    // Not closed on failure: close() would forget the reason.
    if (!staged->WriteOut()) {
        return false;
    }
    staged->close();
    if (staged->error() != QFileDevice::NoError) {
        return false;
    }
    m_staged = staged->Staged();
    m_stagedFd = staged->Take();
    return true;
}

void OpGetRasterFile::AppendObjectPath(QString& url) const
{
    url += EncodeKey(m_objectKey);
}

QString OpGetRasterFile::BrokenReplyMessage(const QString& reason) const
{
    return tr("Unable to download \"%1\": %2").arg(GetLocalPath(), reason);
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
    const QString path = GetLocalPath();
    // An answer that broke off after its OK fails in the base, which drops its file.
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }
    QString why;
    if (!CommitReplyFile(reply, why)) {
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER, why.toStdWString());
    }
    if (!m_batch) {
        // Placed with its time and flushed, folder and all.
        return;
    }
    if (m_timestamp.isValid() && !setTimestamp(m_stagedFd, m_timestamp)) {
        dropStaged();
        throw ServiceException(logsrc::OpGetRasterFile, __LINE__, SEC_RASTER_TRANSFER,
                               tr("Unable to set the date of \"%1\".").arg(path).toStdWString());
    }
    m_batch->Add(m_staged, path, m_stagedFd);
    m_stagedFd = -1;
    m_staged.clear();
}

} // namespace kvo
