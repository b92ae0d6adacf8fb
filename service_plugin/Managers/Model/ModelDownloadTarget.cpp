#include "service_plugin/Managers/Model/ModelDownloadTarget.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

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

} // namespace

ModelDownloadTarget::ModelDownloadTarget(const QString& databasePath, const QString& filesPath)
    : m_databasePath(databasePath), m_filesPath(filesPath)
{
}

ModelDownloadTarget::~ModelDownloadTarget()
{
    Discard();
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
        QTemporaryDir staging(folder + QStringLiteral("/.download-XXXXXX"));
        if (!staging.isValid()) {
            failedFolder = folder;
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
    return true;
}

} // namespace kvo
