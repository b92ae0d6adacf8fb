#include "service_plugin/Managers/Model/ModelDownloadTarget.h"

#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvo {

namespace {

// Also a symbolic link whose target is gone: it still takes the name.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

const char* const kStagingLock = "/.owner";
// A staging folder younger than this without its lock file may be one whose download is about to
// take the lock.
const int kLocklessGraceSeconds = 600;

// The lock file of a staging folder, opened (made when create) and locked; -1 when another
// process holds the lock or it cannot be opened.
int lockStaging(const QString& staging, bool create)
{
    const QByteArray path = QFile::encodeName(staging + QLatin1String(kStagingLock));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the staging folders of folder that no live download holds.
void removeAbandonedStaging(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^\\.download-[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        if (!name.match(entry.fileName()).hasMatch()) {
            continue;
        }
        const QString staging = entry.absoluteFilePath();
        if (!QFileInfo::exists(staging + QLatin1String(kStagingLock))) {
            if (entry.lastModified().secsTo(QDateTime::currentDateTime()) > kLocklessGraceSeconds) {
                File::DeleteFolder(fromQ(staging), true);
            }
            continue;
        }
        const int fd = lockStaging(staging, false);
        if (fd >= 0) {
            File::DeleteFolder(fromQ(staging), true);
            ::close(fd);
        }
    }
}

} // namespace

ModelDownloadTarget::ModelDownloadTarget(const QString& databasePath, const QString& filesPath)
    : m_databasePath(databasePath), m_filesPath(filesPath)
{
}

ModelDownloadTarget::~ModelDownloadTarget()
{
    Discard();
    if (m_lock >= 0) {
        ::close(m_lock);
    }
}

bool ModelDownloadTarget::Exists() const
{
    return present(m_databasePath) || present(m_filesPath);
}

bool ModelDownloadTarget::Prepare(QString& failedFolder)
{
    const QString folder = QFileInfo(m_filesPath).absolutePath();
    if (!File::CheckCreateDirectory(fromQ(folder))) {
        failedFolder = folder;
        return false;
    }
    if (m_staging.isEmpty()) {
        removeAbandonedStaging(folder);
        QTemporaryDir staging(folder + QStringLiteral("/.download-XXXXXX"));
        if (!staging.isValid()) {
            failedFolder = folder;
            return false;
        }
        m_lock = lockStaging(staging.path(), true);
        if (m_lock < 0) {
            failedFolder = staging.path();
            return false;
        }
        staging.setAutoRemove(false);
        m_staging = staging.path();
    }
    for (const QString& made : {StagedFiles(), StagedTextures()}) {
        if (!QDir().mkpath(made)) {
            failedFolder = made;
            return false;
        }
    }
    return true;
}

QString ModelDownloadTarget::StagedDatabase() const
{
    return m_staging.isEmpty() ? QString() : m_staging + QLatin1Char('/') + fileName(m_databasePath);
}

QString ModelDownloadTarget::StagedFiles() const
{
    return m_staging.isEmpty() ? QString() : m_staging + QLatin1Char('/') + fileName(m_filesPath);
}

QString ModelDownloadTarget::StagedTextures() const
{
    return m_staging.isEmpty() ? QString() : StagedFiles() + QStringLiteral("temp");
}

bool ModelDownloadTarget::Commit()
{
    if (m_staging.isEmpty() || !present(StagedDatabase()) || !present(StagedFiles())) {
        return false;
    }
    // The database is written without syncs (a new file, only renamed once whole): its bytes
    // reach the disk before its name replaces the model's, so that a power cut leaves the old
    // model or the new one, never a name without its rows.
    if (!File::SyncFile(fromQ(StagedDatabase()))) {
        return false;
    }
    const QString aside = m_staging + QStringLiteral("/replaced");
    if (!QDir().mkpath(aside)) {
        return false;
    }
    // A database's journal files go with it: SQLite would apply an old write-ahead log to the
    // new database of the same name.
    QStringList olds{m_filesPath};
    QStringList news{StagedFiles()};
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        olds << m_databasePath + suffix;
        news << StagedDatabase() + suffix;
    }
    std::vector<std::pair<QString, QString>> moves;
    for (const QString& old : olds) {
        if (present(old)) {
            moves.emplace_back(old, aside + QLatin1Char('/') + fileName(old));
        }
    }
    for (const QString& staged : news) {
        if (present(staged)) {
            moves.emplace_back(staged, QFileInfo(m_databasePath).absolutePath() + QLatin1Char('/') +
                                           fileName(staged));
        }
    }
    for (size_t done = 0; done < moves.size(); ++done) {
        if (!QDir().rename(moves[done].first, moves[done].second)) {
            while (done-- > 0) {
                QDir().rename(moves[done].second, moves[done].first);
            }
            return false;
        }
    }
    // The new names before Discard removes the old model from the staging folder.
    const QString folder = QFileInfo(m_databasePath).absolutePath();
    if (!File::SyncFolder(fromQ(folder))) {
        KVO_LOG_WARN(logsrc::ModelDownloadManager,
                     L"The folder " + fromQ(folder) +
                         L" could not be flushed to disk after the model was put in it.");
    }
    return true;
}

bool ModelDownloadTarget::Discard()
{
    if (m_staging.isEmpty()) {
        return true;
    }
    if (!File::DeleteFolder(fromQ(m_staging), true)) {
        return false;
    }
    m_staging.clear();
    if (m_lock >= 0) {
        ::close(m_lock);
        m_lock = -1;
    }
    return true;
}

} // namespace kvo
