#include "core_api/Import/ResourceSwap.h"

#include "core_api/Import/ResourceName.h"
#include "core_api/LogSources.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace kvo::api {

namespace {

// Local to the file: "ymr_local_" tables never enter the model's repository.
const char* const kTable = "ymr_local_resource_swaps";

QByteArray encoded(const std::wstring& path)
{
    return QFile::encodeName(QString::fromStdWString(path));
}

std::wstring stagedOf(const std::wstring& target)
{
    return target + L".staging";
}

// The token file's path in folder; "." leads its name, which no resource of a run names by chance
// (the token is random).
QByteArray tokenFile(const std::wstring& folder, const std::string& token)
{
    return encoded(folder) + "/.swap-" + QByteArray::fromStdString(token);
}

bool validToken(const std::string& token)
{
    return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A marked folder read back from the store: relative, below Resources/, without ".." parts.
bool validFolder(const std::wstring& folder)
{
    return folder.rfind(L"Resources/", 0) == 0 && ResourceName::IsSafe(folder);
}

bool clearMarker(fdo::DatabaseSqlite& db, const std::wstring& folder, const std::string& token)
{
    return db.Execute(std::string("DELETE FROM ") + kTable + " WHERE folder = ? AND token = ?",
                      {fdo::Value(folder), fdo::Value(kvo::U2W(token))});
}

// Puts staged in target's place (exchanged in one step where the file system can; renamed where
// target does not exist; else target deleted first), deletes the old folder, clears the marker and
// removes the token file, in that order: each state between tells by the token file's place what
// is left to do. swapped: target holds the token file already. False when staged did not take
// target's place.
bool finish(fdo::DatabaseSqlite& db, const std::wstring& folder, const std::wstring& target,
            const std::string& token, bool swapped, const ResourceSwap::StepHook& reached)
{
    const std::wstring staged = stagedOf(target);
    if (!swapped) {
        const QByteArray from = encoded(staged);
        const QByteArray to = encoded(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
            if (errno != ENOENT) {
                kvo::File::DeleteFolder(target, true);
            }
            if (std::rename(from.constData(), to.constData()) != 0) {
                KVO_LOG_ERROR(logsrc::DataImporter, L"Could not move the imported resources into place.");
                return false;
            }
        }
        // The exchange of the folders outlives a crash only once their parent is flushed.
        if (!kvo::File::SyncFolder(kvo::File::DirName(target))) {
            KVO_LOG_WARN(logsrc::DataImporter, L"Could not flush the folder of the imported resources.");
        }
        if (reached) {
            reached(ResourceSwapStep::Exchanged);
        }
    }
    // The old resources, now under the staged name.
    kvo::File::DeleteFolder(staged, true);
    if (!clearMarker(db, folder, token)) {
        // Left for the next open: the token file then tells that only the clearing is left.
        KVO_LOG_WARN(logsrc::DataImporter, L"Could not clear the mark of the imported resources.");
        return true;
    }
    ::unlink(tokenFile(target, token).constData());
    return true;
}

} // namespace

ResourceSwap::~ResourceSwap()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool ResourceSwap::mark(fdo::DatabaseSqlite& db, const std::wstring& filesPath, const std::wstring& folder)
{
    std::random_device random;
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
    m_token = text;
    m_folder = folder;
    m_target = filesPath + folder;
    m_fd = ::open(tokenFile(stagedOf(m_target), m_token).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0600);
    // The lock (held until this object ends, a crash ends it too) tells others that this run
    // still puts the folder in place itself.
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    return db.Execute(std::string("CREATE TABLE IF NOT EXISTS ") + kTable +
                      " (folder TEXT PRIMARY KEY, token TEXT NOT NULL)") &&
           db.Execute(std::string("INSERT OR REPLACE INTO ") + kTable + " (folder, token) VALUES (?, ?)",
                      {fdo::Value(folder), fdo::Value(kvo::U2W(m_token))});
}

bool ResourceSwap::complete(fdo::DatabaseSqlite& db, const StepHook& reached)
{
    if (reached) {
        reached(ResourceSwapStep::Committed);
    }
    return finish(db, m_folder, m_target, m_token, false, reached);
}

std::set<std::wstring> ResourceSwap::FinishPending(kvo::Database& database, bool writing)
{
    std::set<std::wstring> waiting;
    auto* db = dynamic_cast<fdo::DatabaseSqlite*>(database.GetPooledConnection());
    std::vector<std::vector<fdo::Value>> rows;
    if (!db || !db->HasTable(kvo::U2W(kTable)) ||
        !db->Select(std::string("SELECT folder, token FROM ") + kTable, {}, rows)) {
        return waiting;
    }
    const std::wstring filesPath = database.FilesPath();
    for (const auto& row : rows) {
        if (row.size() != 2 || row[0].kind() != fdo::Value::Kind::Text ||
            row[1].kind() != fdo::Value::Kind::Text) {
            continue;
        }
        const std::wstring folder = row[0].AsText();
        const std::string token = kvo::W2U(row[1].AsText());
        if (!validFolder(folder) || !validToken(token)) {
            KVO_LOG_WARN(logsrc::DataImporter,
                         L"A mark of imported resources names no resource folder: " + folder);
            continue;
        }
        const std::wstring target = filesPath + folder;
        const QByteArray inTarget = tokenFile(target, token);
        int fd = ::open(inTarget.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            fd = ::open(tokenFile(stagedOf(target), token).constData(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0) {
            // Neither folder holds the token file: a run that finished meanwhile, or a staged
            // folder that something else changed; the latter is kept. Which of the two folders
            // holds the marked run's resources cannot be told then. An import of the data source
            // (writing: it holds the store's write lock, so no run stages meanwhile) writes them
            // all again: it sets the staged folder aside under a name of its own instead of
            // refusing every later run, and goes on.
            const std::wstring staged = stagedOf(target);
            const std::wstring aside = staged + L"-" + kvo::U2W(token);
            if (!kvo::File::IsDir(staged)) {
                clearMarker(*db, folder, token);
            } else if (writing && !kvo::File::Exists(aside) &&
                       std::rename(encoded(staged).constData(), encoded(aside).constData()) == 0 &&
                       clearMarker(*db, folder, token)) {
                KVO_LOG_WARN(logsrc::DataImporter,
                             L"The staged resources of an earlier import lost their token file; they are "
                             L"kept in " +
                                 aside + L" and the import writes the data source's resources again");
            } else {
                KVO_LOG_ERROR(
                    logsrc::DataImporter,
                    L"The staged resources of an earlier import cannot be put in place (their token "
                    L"file is missing): " +
                        staged + L"; the next import of the data source writes them again");
                waiting.insert(folder);
            }
            continue;
        }
        struct stat own = {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &own) != 0) {
            // Its run is still at work (in this process or another) and finishes it itself.
            waiting.insert(folder);
        } else if (own.st_nlink > 0) {
            // Where the token file is now (a run that ended between the opening and the lock may
            // have moved it): in the folder's place, only the old folder and the mark are left.
            struct stat at = {};
            const bool swapped =
                ::stat(inTarget.constData(), &at) == 0 && at.st_ino == own.st_ino && at.st_dev == own.st_dev;
            KVO_LOG_INFO(logsrc::DataImporter,
                         L"Putting the resources of an interrupted import in place: " + target);
            if (!finish(*db, folder, target, token, swapped, {})) {
                waiting.insert(folder);
            }
        }
        ::close(fd);
    }
    return waiting;
}

} // namespace kvo::api
