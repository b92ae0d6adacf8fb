#include "YMR_Git/GitQueryCache.h"

#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/IncomingTree.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

namespace {

// The command's name and what follows it, past the "-c name=value" options before it.
int commandIndex(const QStringList& args)
{
    int i = 0;
    while (i + 1 < args.size() && args[i] == QLatin1String("-c")) {
        i += 2;
    }
    return i;
}

// Commands that change neither refs, HEAD nor settings (the index, the work tree and new objects
// do not matter to the answers kept).
bool leavesRefs(const QString& command)
{
    static const QStringList commands{QStringLiteral("add"),         QStringLiteral("diff"),
                                      QStringLiteral("status"),      QStringLiteral("cat-file"),
                                      QStringLiteral("commit-tree"), QStringLiteral("merge-tree"),
                                      QStringLiteral("hash-object"), QStringLiteral("mktree")};
    return commands.contains(command);
}

// Commands that may move refs or HEAD but change no settings or remotes: the answers about those
// stay.
bool leavesSettings(const QString& command)
{
    static const QStringList commands{QStringLiteral("update-ref"), QStringLiteral("tag"),
                                      QStringLiteral("fetch"), QStringLiteral("merge"),
                                      QStringLiteral("read-tree")};
    return commands.contains(command);
}

// "git remote add" without options: it writes the remote's settings and no ref (its -f fetches,
// its -m sets the remote's HEAD).
bool addsRemoteOnly(const QStringList& args, int at)
{
    const QString first = args.value(at + 2);
    return args.value(at) == QLatin1String("remote") && args.value(at + 1) == QLatin1String("add") &&
           (first == QLatin1String("--") || !first.startsWith(QLatin1Char('-')));
}

// Answers about settings and remotes rather than refs.
bool isSettingsQuery(const QString& command)
{
    return command == QLatin1String("remote") || command == QLatin1String("config");
}

void keepNewest(timespec& newest, const struct stat& info)
{
    for (const timespec& t : {info.st_mtim, info.st_ctim}) {
        if (t.tv_sec > newest.tv_sec || (t.tv_sec == newest.tv_sec && t.tv_nsec > newest.tv_nsec)) {
            newest = t;
        }
    }
}

// Adds every entry below dir (relative path prefix) to hash, leaving out the folders skipped at
// the top level. Entries that vanish while they are read are simply not there.
void addFolder(int dirFd, const std::string& prefix, QCryptographicHash& hash, timespec& newest)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = prefix + name;
        if (path == ".git" || path == ExplodedLayout::Folder() || path == "Unversioned" ||
            path == IncomingTree::TextureRoot) {
            continue;
        }
        struct stat info;
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const std::string line =
            path + '\0' + std::to_string(info.st_mode) + ' ' + std::to_string(info.st_size) + ' ' +
            std::to_string(info.st_ino) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
            std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) + '.' +
            std::to_string(info.st_ctim.tv_nsec) + '\n';
        hash.addData(line.data(), static_cast<int>(line.size()));
        keepNewest(newest, info);
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) {
                addFolder(child, path + '/', hash, newest);
            }
        }
    }
    ::closedir(dir);
}

// The section a line of a settings file opens ("remote" of [remote "origin"] or [remote.origin],
// lower case; "[" when its name cannot be read); empty when the line opens none.
QByteArray sectionName(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (!text.startsWith('[')) {
        return QByteArray();
    }
    int end = 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
        ++end;
    }
    return end > 1 ? text.mid(1, end - 1).toLower() : QByteArray("[");
}

// The repository's settings file as it bears on what git finds to commit: its text without the
// remote and branch sections, which say where to push and fetch (a remote added, a branch's
// upstream set) and nothing of what "git add" or "git diff" find. A file with a line continued on
// the next one is taken whole: its sections cannot be told apart line by line.
QByteArray settingsText(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return QByteArrayLiteral("none");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        const QFileInfo info(path);
        return "unreadable " + QByteArray::number(info.size()) + ' ' +
               QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' +
               QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch());
    }
    const QByteArray all = file.readAll();
    const QList<QByteArray> lines = all.split('\n');
    for (const QByteArray& line : lines) {
        QByteArray end = line;
        while (end.endsWith('\r')) {
            end.chop(1);
        }
        if (end.endsWith('\\')) {
            return all;
        }
    }
    QByteArray kept;
    kept.reserve(all.size());
    bool skipping = false;
    for (const QByteArray& line : lines) {
        const QByteArray section = sectionName(line);
        if (!section.isEmpty()) {
            skipping = section == "remote" || section == "branch";
        }
        // Blank lines say nothing: the file's end is one wherever a section was added.
        if (!skipping && !line.trimmed().isEmpty()) {
            kept += line;
            kept += '\n';
        }
    }
    return kept;
}

} // namespace

void GitQueryCache::Leave()
{
    if (m_scopes > 0 && --m_scopes == 0) {
        m_answers.clear();
        m_settings.clear();
        m_clean.reset();
    }
}

const GitResult* GitQueryCache::Find(const QStringList& args) const
{
    if (!Active()) {
        return nullptr;
    }
    const QHash<QString, GitResult>& kept =
        isSettingsQuery(args.value(commandIndex(args))) ? m_settings : m_answers;
    const auto it = kept.constFind(args.join(QChar(0)));
    return it == kept.constEnd() ? nullptr : &it.value();
}

void GitQueryCache::Ran(const QStringList& args, const GitResult& result, bool keep)
{
    // The clean state names its commit and files, so it stays: a command that moves HEAD or
    // changes a file makes it not match.
    const int at = commandIndex(args);
    const QString command = args.value(at);
    if (!IsQuery(args)) {
        if (addsRemoteOnly(args, at)) {
            m_settings.clear();
        } else if (!leavesRefs(command)) {
            m_answers.clear();
            if (command == QLatin1String("push")) {
                // A push changes no remote, but may set its branch's upstream: with -u, and
                // without it under push.autoSetupRemote.
                dropConfigAnswers();
            } else if (!leavesSettings(command)) {
                m_settings.clear();
            }
        }
        return;
    }
    if (keep && Active() && result.started) {
        (isSettingsQuery(command) ? m_settings : m_answers).insert(args.join(QChar(0)), result);
    }
}

void GitQueryCache::dropConfigAnswers()
{
    for (auto it = m_settings.begin(); it != m_settings.end();) {
        const QStringList args = it.key().split(QChar(0));
        it = args.value(commandIndex(args)) == QLatin1String("config") ? m_settings.erase(it) : std::next(it);
    }
}

void GitQueryCache::Learn(const QStringList& args, const QByteArray& out)
{
    if (Active() && IsQuery(args)) {
        (isSettingsQuery(args.value(commandIndex(args))) ? m_settings : m_answers)
            .insert(args.join(QChar(0)), GitResult{true, 0, out, {}});
    }
}

bool GitQueryCache::IsQuery(const QStringList& args)
{
    const int at = commandIndex(args);
    const QString command = args.value(at);
    const QStringList rest = args.mid(at + 1);
    static const QStringList readers{QStringLiteral("rev-parse"), QStringLiteral("for-each-ref"),
                                     QStringLiteral("ls-tree"),   QStringLiteral("merge-base"),
                                     QStringLiteral("log"),       QStringLiteral("rev-list")};
    if (readers.contains(command)) {
        return true;
    }
    if (command == QLatin1String("remote")) {
        return rest.isEmpty() || rest == QStringList{QStringLiteral("-v")} ||
               rest.first() == QLatin1String("get-url");
    }
    if (command == QLatin1String("config")) {
        return rest.contains(QStringLiteral("--get")) || rest.contains(QStringLiteral("--get-regexp")) ||
               rest.contains(QStringLiteral("--get-all"));
    }
    if (command == QLatin1String("symbolic-ref")) {
        // One name reads the ref; a second one would set it, as --delete removes it.
        if (rest.contains(QStringLiteral("-d")) || rest.contains(QStringLiteral("--delete"))) {
            return false;
        }
        int names = 0;
        for (const QString& a : rest) {
            names += a.startsWith(QLatin1Char('-')) ? 0 : 1;
        }
        return names == 1;
    }
    return false;
}

QByteArray GitQueryCache::Print(const QString& workTree, timespec* newest)
{
    const int root = ::open(workTree.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return QByteArray();
    }
    timespec latest{0, 0};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    addFolder(root, std::string(), hash, latest);
    // What git leaves out of the work tree is part of what it would find to commit.
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdg =
        qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") ? home + "/.config" : qgetenv("XDG_CONFIG_HOME");
    const QByteArray tree = workTree.toUtf8();
    // The repository's own settings by their text: its remotes and branches' upstreams, which a
    // publish and a download write, leave the files' digest as it was.
    const QByteArray settings = "settings " + settingsText(workTree + QStringLiteral("/.git/config")) + '\n';
    hash.addData(settings);
    for (const QByteArray& file :
         {tree + "/.git/info/exclude", tree + "/.git/info/sparse-checkout", home + "/.gitconfig",
          xdg + "/git/config", xdg + "/git/ignore", QByteArray("/etc/gitconfig")}) {
        struct stat info;
        if (::stat(file.constData(), &info) == 0) {
            const std::string line = file.toStdString() + ' ' + std::to_string(info.st_size) + ' ' +
                                     std::to_string(info.st_ino) + ' ' + std::to_string(info.st_mtim.tv_sec) +
                                     '.' + std::to_string(info.st_mtim.tv_nsec) + '\n';
            hash.addData(line.data(), static_cast<int>(line.size()));
            keepNewest(latest, info);
        }
    }
    if (newest) {
        *newest = latest;
    }
    return hash.result();
}

void GitQueryCache::MarkClean(const QString& head, const QByteArray& print)
{
    if (Active() && !head.isEmpty() && !print.isEmpty()) {
        m_clean = Clean{head, print};
    }
}

bool GitQueryCache::IsClean(const QString& head, const QByteArray& print) const
{
    return Active() && m_clean && !print.isEmpty() && m_clean->head == head && m_clean->print == print;
}

} // namespace kvo
