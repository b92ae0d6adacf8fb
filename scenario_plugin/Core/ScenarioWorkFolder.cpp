/*
 * Makes and sweeps the temporary folders of runs, and builds a target folder whose content is
 * brought in through an open directory descriptor. A run folder carries the process id in its
 * name, and the sweep reads it back to tell whether its owner still runs. For a target, make() has
 * to succeed first, because moveIn() and copyIn() work relative to the descriptor it leaves in
 * m_target. moveIn() tries a rename and falls back to the recursive copy helpers across file
 * systems. After a failure the caller undoes the work with removeMade().
 */
#include "scenario_plugin/Core/ScenarioWorkFolder.h"

#include "scenario_plugin/Core/LogSources.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

namespace {

// The pattern in sweep() spells this prefix out again, so the two must change together or old
// folders are no longer found.
const QString kPrefix = QStringLiteral("scenario-");

// Signal 0 delivers nothing and only checks that the process exists. The test for a positive pid
// comes first because kill() takes zero and negative values as process groups.
bool processRuns(qint64 pid)
{
    // EPERM: it runs, under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QString temporaryRoot(const std::wstring& root)
{
    return QString::fromStdWString(root.empty() ? File::TempPath() : root);
}

// A file descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes it; false when the close reported an error (a write that did not reach the file).
    bool close()
    {
        // The member is cleared before closing, so the destructor cannot close the same number
        // again after another thread may have been given it.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The error code comes in as a value because building the message may change errno.
void logFailure(const QString& what, const QString& path, int error)
{
    KVO_LOG_ERROR(scenariolog::Scenario,
                  (QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(::strerror(error))))
                      .toStdWString());
}

// write() may take fewer bytes than asked: if 4096 of 65536 are taken, data moves on by 4096 and
// 61440 remain for the next pass.
bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies the file source to name in the folder open as parent: made new there, so that nothing
// that stands at name (a link among it) is written through.
bool copyFileAt(const QString& source, int parent, const QByteArray& name, const QString& shownTarget)
{
    // O_NOFOLLOW also covers a source file that was swapped for a link after the folder was
    // listed.
    Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) {
        logFailure(QStringLiteral("Failed to read"), source, errno);
        return false;
    }
    // O_EXCL makes an existing name an error. The mode is 0666 less the umask, so the permissions
    // of the source are not carried over.
    Descriptor out(
        ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        logFailure(QStringLiteral("Failed to create"), shownTarget, errno);
        return false;
    }
    // A file of 150000 bytes can arrive as 65536, 65536 and 18928 bytes; the read that then
    // returns 0 ends the loop.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            logFailure(QStringLiteral("Failed to read"), source, errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(out.get(), buffer, got)) {
            logFailure(QStringLiteral("Failed to write"), shownTarget, errno);
            return false;
        }
    }
    // Closed by hand because the destructor would drop an error reported only at this point.
    if (!out.close()) {
        logFailure(QStringLiteral("Failed to write"), shownTarget, errno);
        return false;
    }
    return true;
}

// Copies the folder source to a new folder name in the folder open as parent, entry by entry
// through descriptors that follow no link.
bool copyFolderAt(const QString& source, int parent, const QByteArray& name, const QString& shownTarget)
{
    // Fails when the name exists, so a copy is never merged into a folder already there.
    if (::mkdirat(parent, name.constData(), 0777) != 0) {
        logFailure(QStringLiteral("Failed to create directory"), shownTarget, errno);
        return false;
    }
    Descriptor folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        logFailure(QStringLiteral("Failed to open directory"), shownTarget, errno);
        return false;
    }
    // System and Hidden bring broken links, special files and dot files into the list; without
    // them they would be left out of the copy unnoticed.
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QByteArray entryName = QFile::encodeName(entry.fileName());
        const QString shown = shownTarget + QLatin1Char('/') + entry.fileName();
        // Must come before isDir() and isFile(), which answer for the file a link points to.
        if (entry.isSymLink()) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"The folder holds a link that the run did not make: " +
                                                     entry.filePath().toStdWString());
            return false;
        }
        // Anything that is neither folder nor regular file, such as a socket, ends the copy. Each
        // level of nesting keeps one directory descriptor open.
        const bool copied = entry.isDir()    ? copyFolderAt(entry.filePath(), folder.get(), entryName, shown)
                            : entry.isFile() ? copyFileAt(entry.filePath(), folder.get(), entryName, shown)
                                             : false;
        if (!copied) {
            return false;
        }
    }
    return true;
}

// Drops a trailing slash, with which the system would follow a link at the end of the path.
QByteArray sourcePath(const std::wstring& source)
{
    return QFile::encodeName(QDir::cleanPath(QString::fromStdWString(source)));
}

} // namespace

int ScenarioWorkFolder::sweep(const std::wstring& root)
{
    // "scenario-4711-aB3xYz" matches and captures 4711; names of any other shape are left alone.
    static const QRegularExpression owned(QStringLiteral("^scenario-([0-9]+)-.{6}$"));
    const QDir folder(temporaryRoot(root));
    int removed = 0;
    // A link of a run folder's name is none of a run's: removing "its" contents would empty the
    // folder it points to.
    for (const QString& name :
         folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = owned.match(name);
        // This process runs, so its own folders are kept. So is a dead run's folder while another
        // process has the same pid.
        if (!match.hasMatch() || processRuns(match.captured(1).toLongLong())) {
            continue;
        }
        if (QDir(folder.filePath(name)).removeRecursively()) {
            ++removed;
            KVO_LOG_INFO(scenariolog::Scenario,
                         (QStringLiteral("Removed the temporary folder %1 of an ended run.").arg(name))
                             .toStdWString());
        }
    }
    return removed;
}

std::wstring ScenarioWorkFolder::create()
{
    sweep();
    QTemporaryDir folder(QDir(temporaryRoot(std::wstring()))
                             .filePath(kPrefix + QString::number(QCoreApplication::applicationPid()) +
                                       QStringLiteral("-XXXXXX")));
    if (!folder.isValid()) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Scenario Export: Failed to create temporary directory: " +
                                                 folder.errorString().toStdWString());
        return {};
    }
    // Otherwise the folder would be deleted when this object goes at the return. From here on,
    // removing it is up to the caller.
    folder.setAutoRemove(false);
    return folder.path().toStdWString() + L"/";
}

// Only closes the descriptor; the folders made stay on disk.
ScenarioTargetFolder::~ScenarioTargetFolder()
{
    closeTarget();
}

void ScenarioTargetFolder::closeTarget()
{
    if (m_target >= 0) {
        ::close(m_target);
        m_target = -1;
    }
}

bool ScenarioTargetFolder::make(const std::wstring& folder)
{
    // A second make() on the same object deletes what the first one made, with its contents.
    removeMade();
    const QString target = QDir::cleanPath(QDir(QString::fromStdWString(folder)).absolutePath());
    // The folders from the root down to the target.
    QStringList steps;
    // "/data/a/b" gives "/data", "/data/a", "/data/a/b". The root itself gives an empty list, for
    // which make() returns false.
    for (QString path = target; !QDir(path).isRoot();) {
        steps.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path) {
            break;
        }
        path = parent;
    }
    for (int i = 0; i < steps.size(); ++i) {
        const QByteArray name = QFile::encodeName(steps[i]);
        const bool last = i + 1 == steps.size();
        struct stat info;
        // Existing parents are passed over, linked ones too, since stat() follows links. The last
        // step always goes to mkdir(), so a target that exists is an error.
        if (!last && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        if (::mkdir(name.constData(), 0777) != 0) {
            const int error = errno;
            KVO_LOG_ERROR(scenariolog::Scenario,
                          L"Failed to create directory: '" + steps[i].toStdWString() + L"': " +
                              QString::fromLocal8Bit(::strerror(error)).toStdWString());
            removeMade();
            return false;
        }
        // Only the first folder made is kept, as deleting it takes the rest along: if "/data"
        // existed, this is "/data/a".
        if (m_made.empty()) {
            m_made = steps[i].toStdWString();
        }
        if (last) {
            m_target = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (m_target < 0) {
                const int error = errno;
                logFailure(QStringLiteral("Failed to open directory"), steps[i], error);
                removeMade();
                return false;
            }
            m_targetPath = steps[i];
        }
    }
    return !steps.isEmpty();
}

bool ScenarioTargetFolder::moveIn(const std::wstring& source, const std::wstring& name)
{
    if (m_target < 0) {
        return false;
    }
    const QByteArray from = sourcePath(source);
    const QByteArray to = QFile::encodeName(QString::fromStdWString(name));
    // A rename replaces no link or file, and a folder only when it is empty.
    if (::renameat(AT_FDCWD, from.constData(), m_target, to.constData()) == 0) {
        return true;
    }
    const int error = errno;
    // Only EXDEV, source and target on different file systems, leads to a copy; any other error is
    // final.
    if (error != EXDEV) {
        logFailure(QStringLiteral("Failed to move the scenario to"),
                   m_targetPath + QLatin1Char('/') + QString::fromStdWString(name), error);
        return false;
    }
    if (!copyIn(source, name)) {
        return false;
    }
    // Reached only after a complete copy, so a failed one leaves the source whole.
    File::DeleteFolder(source, true);
    return true;
}

bool ScenarioTargetFolder::copyIn(const std::wstring& source, const std::wstring& name)
{
    if (m_target < 0) {
        return false;
    }
    const QString from = QDir::cleanPath(QString::fromStdWString(source));
    const QFileInfo info(from);
    // The source itself is checked here because copyFolderAt() looks for links only among the
    // entries.
    if (info.isSymLink() || !info.isDir()) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Not a folder to copy: " + from.toStdWString());
        return false;
    }
    return copyFolderAt(from, m_target, QFile::encodeName(QString::fromStdWString(name)),
                        m_targetPath + QLatin1Char('/') + QString::fromStdWString(name));
}

void ScenarioTargetFolder::removeMade()
{
    // After this, moveIn() and copyIn() return false until make() succeeds again.
    closeTarget();
    // m_made can be set without an open target, when make() failed partway. Clearing it makes a
    // repeated call harmless to a folder made there later by others.
    if (!m_made.empty()) {
        File::DeleteFolder(m_made, true);
        m_made.clear();
    }
}

} // namespace kvo
