/*
 * Reads and writes a repository's refs, reflogs, loose objects, packs and index directly in git's
 * on-disk formats. GitFileSettings::Parse turns git's configuration into flags, and the writing
 * functions check these and the state on disk before they change anything. NotHandled means that
 * the ref, object or index was left as it was and git itself can do the work; Failed means that a
 * step of the writing went wrong, with the reason in why. Refs and the index are replaced under
 * git's own lock files, so a git process running at the same time keeps out of the way or makes
 * the call return NotHandled.
 */
#include "YMR_Git/GitFiles.h"

#include "YMR_Git/PackWriter.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <libdeflate.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace kvo {

namespace {

bool isTrue(const QByteArray& value)
{
    return value == "true" || value == "yes" || value == "on" || value == "1";
}

} // namespace

// A regular expression over the configuration keys that Parse reads. A key that Parse learns to
// read has to match here too.
QString GitFileSettings::Keys()
{
    return QStringLiteral("core\\.(fsync|fsyncobjectfiles|sharedrepository|splitindex|logallrefupdates|"
                          "commentchar|commentstring)|extensions\\..*|i18n\\.commitencoding|"
                          "(commit|tag)\\.gpgsign");
}

// Starts from the defaults of GitFileSettings. ownWrites and plainObjects are only ever cleared
// here, so one excluding value is enough even when a later one sets the key back; the other flags
// follow the last value.
GitFileSettings GitFileSettings::Parse(const QByteArray& config)
{
    GitFileSettings s;
    // "-z": "<key>\n<value>\0" per setting, later ones overriding earlier ones.
    for (const QByteArray& item : config.split('\0')) {
        // An item without a line break is a key written without "=", which git reads as true.
        const int newline = item.indexOf('\n');
        const QByteArray key = (newline < 0 ? item : item.left(newline)).toLower();
        const QByteArray value = newline < 0 ? QByteArray("true") : item.mid(newline + 1).trimmed().toLower();
        // The text ends with a NUL, so the split leaves an empty item at the end.
        if (key.isEmpty()) {
            continue;
        }
        if (key == "core.fsync") {
            // The list starts with everything off and its parts apply from left to right:
            // "added,-index" first turns on refs, index and objects, then turns the index off
            // again.
            s.fsyncRefs = s.fsyncIndex = s.fsyncObjects = false;
            for (QByteArray part : value.split(',')) {
                part = part.trimmed();
                const bool off = part.startsWith('-');
                const QByteArray name = off ? part.mid(1) : part;
                const bool refs =
                    name == "reference" || name == "committed" || name == "added" || name == "all";
                const bool index = name == "index" || name == "added" || name == "all";
                const bool objects = name == "loose-object" || name == "objects" || name == "committed" ||
                                     name == "added" || name == "all";
                if (name == "none") {
                    s.fsyncRefs = s.fsyncIndex = s.fsyncObjects = false;
                }
                if (objects) {
                    s.fsyncObjects = !off;
                }
                if (refs) {
                    s.fsyncRefs = !off;
                }
                if (index) {
                    s.fsyncIndex = !off;
                }
            }
        } else if (key == "core.sharedrepository") {
            // Files made with other permissions than the umask's are left to git.
            if (value != "false" && value != "umask" && value != "0" && value != "no" && value != "off") {
                s.ownWrites = false;
            }
        } else if (key == "core.splitindex") {
            // A split index keeps entries in a second file, while SetSparseFolder reads and
            // rewrites only the one named index.
            if (value != "false" && value != "0" && value != "no" && value != "off") {
                s.ownWrites = false;
            }
        } else if (key == "extensions.objectformat") {
            // The code below counts on SHA-1 ids: 40 hex digits in refs, 20 raw bytes in the
            // index.
            if (value != "sha1") {
                s.ownWrites = false;
            }
        } else if (key == "extensions.refstorage") {
            // Refs are looked up below only as loose files and in packed-refs.
            if (value != "files") {
                s.ownWrites = false;
            }
        } else if (key == "core.fsyncobjectfiles") {
            s.fsyncObjects = isTrue(value);
        } else if (key == "core.logallrefupdates") {
            // "always" covers refs of any name and so includes the branches; a plain true covers
            // only the kinds that moveRef lists.
            s.logEveryRef = value == "always";
            s.logBranches = s.logEveryRef || isTrue(value);
        } else if (key == "core.commentchar" || key == "core.commentstring") {
            // TagObject takes "#" for the character that starts a comment line.
            if (value != "#") {
                s.plainObjects = false;
            }
        } else if (key == "i18n.commitencoding") {
            // CommitObject and TagObject write UTF-8 and no encoding header.
            if (value != "utf-8" && value != "utf8") {
                s.plainObjects = false;
            }
        } else if (key == "commit.gpgsign" || key == "tag.gpgsign") {
            // The object texts built below carry no signature.
            if (isTrue(value)) {
                s.plainObjects = false;
            }
        }
    }
    return s;
}

namespace gitfiles {

namespace {

// False also when reading breaks off midway; content may then hold a part of the file and must not
// be used.
bool readWhole(const QString& path, QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// A lock file of git's protocol, removed unless committed.
class LockFile
{
public:
    explicit LockFile(const QString& target) : m_target(QFile::encodeName(target)), m_lock(m_target + ".lock")
    {
        // O_EXCL makes the creation itself the lock: when another process holds it, the open fails
        // and Held() is false.
        m_fd = ::open(m_lock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        m_owned = m_fd >= 0;
    }
    ~LockFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        // Only a lock made by this object is removed. After a successful Commit the name may
        // already belong to another process's new lock, so m_owned is false by then.
        if (m_owned) {
            ::unlink(m_lock.constData());
        }
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool Held() const { return m_owned; }
    bool Write(const char* data, size_t size)
    {
        // A write may take only a part of the data or be interrupted by a signal, so it goes on
        // until nothing is left.
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Replaces the target with what was written.
    bool Commit(bool sync)
    {
        // The data must be on disk before the rename makes it visible, or a crash could leave the
        // target with a new name and no content.
        if (sync && ::fsync(m_fd) != 0) {
            return false;
        }
        // The member is cleared before the close so that the destructor cannot close the
        // descriptor a second time. When close or rename fails, m_owned stays true and the
        // destructor removes the lock, leaving the target untouched.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 || std::rename(m_lock.constData(), m_target.constData()) != 0) {
            return false;
        }
        m_owned = false;
        return true;
    }

private:
    // Must stay declared before m_lock, whose initialiser uses it.
    QByteArray m_target;
    QByteArray m_lock;
    int m_fd = -1;
    bool m_owned = false;
};

// Reads errno, so call it before anything else that could change it, such as the unlink of a
// temporary file.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// git's form of the local time zone's offset at a time: "+hhmm" or "-hhmm".
void zoneAt(qint64 seconds, char (&zone)[16])
{
    // The sign is written apart from the digits, which come from the absolute value: 19800 seconds
    // are 330 minutes and give "+0530", -12600 seconds are -210 minutes and give "-0330".
    const int minutes = QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc() / 60;
    std::snprintf(zone, sizeof zone, "%c%02d%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                  std::abs(minutes) % 60);
}

// The value a ref has in packed-refs; empty when it is not there.
QByteArray packedValue(const QString& gitDir, const QByteArray& ref)
{
    QByteArray packed;
    if (!readWhole(gitDir + QStringLiteral("/packed-refs"), packed)) {
        return QByteArray();
    }
    for (const QByteArray& line : packed.split('\n')) {
        // The exact length keeps a longer name that merely ends with ref from matching: for
        // refs/heads/main, 15 characters, the line must have 56. The id is the first 40
        // characters.
        if (line.size() == 41 + ref.size() && line[40] == ' ' && line.endsWith(ref)) {
            return line.left(40);
        }
    }
    return QByteArray();
}

bool appendLine(const QString& path, const QByteArray& line, bool sync, bool start = false)
{
    // An existing reflog unless the caller knows git would start it (core.logAllRefUpdates).
    if (start && !QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    // O_APPEND puts the line at the end even when another process has appended since. Without
    // start a missing log is an error and is not created.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CLOEXEC | (start ? O_CREAT : 0), 0666);
    if (fd < 0) {
        return false;
    }
    // The line goes out in one write so that it cannot mix with another process's line; a partial
    // write counts as a failure.
    const bool ok = ::write(fd, line.constData(), static_cast<size_t>(line.size())) == line.size() &&
                    (!sync || ::fsync(fd) == 0);
    // close stands first so that the descriptor is released when the write failed too.
    return ::close(fd) == 0 && ok;
}

} // namespace

namespace {

// Moves ref from one id to the next with git's lock files, through HEAD (locked too, its reflog
// appended to) when throughHead.
Outcome moveRef(const QString& gitDir, const QByteArray& ref, bool throughHead, const std::string& from,
                const std::string& to, const std::string& who, const std::string& message,
                const GitFileSettings& settings, QString& why)
{
    // A reflog entry is one line, so a message with a line break cannot be written as it is.
    if (!settings.ownWrites || from.size() != 40 || to.size() != 40 ||
        message.find('\n') != std::string::npos) {
        return Outcome::NotHandled;
    }
    const QString headPath = gitDir + QStringLiteral("/HEAD");
    const QString refPath = gitDir + QLatin1Char('/') + QString::fromUtf8(ref);
    const QString headLog = gitDir + QStringLiteral("/logs/HEAD");
    const QString refLog = gitDir + QStringLiteral("/logs/") + QString::fromUtf8(ref);
    QByteArray head;
    // git starts the reflog of a branch, remote-tracking branch or note that it moves when
    // core.logAllRefUpdates says so (a clone's remote-tracking branches have none yet).
    const bool startLog =
        !QFile::exists(refLog) &&
        (settings.logEveryRef ||
         (settings.logBranches && (ref.startsWith("refs/heads/") || ref.startsWith("refs/remotes/") ||
                                   ref.startsWith("refs/notes/"))));
    // Through HEAD, the branch must be the one HEAD names; a detached HEAD or another branch goes
    // to git, as does a missing reflog that would not be started here.
    if ((throughHead &&
         (!readWhole(headPath, head) || head != "ref: " + ref + '\n' || !QFile::exists(headLog))) ||
        (!QFile::exists(refLog) && !startLog)) {
        return Outcome::NotHandled;
    }
    // git locks HEAD too when it moves a branch through it: a switch of branch at the same time
    // fails on the held lock (git retries it only briefly), or we fall back to git.
    std::optional<LockFile> headLock;
    if (throughHead) {
        // This lock is only held, never written or committed: its destructor removes it and HEAD
        // keeps its content. It is taken before the ref's lock.
        headLock.emplace(headPath);
        if (!headLock->Held()) {
            return Outcome::NotHandled;
        }
    }
    LockFile refLock(refPath);
    if (!refLock.Held()) {
        return Outcome::NotHandled;
    }
    QByteArray current;
    // HEAD was first read without the lock and may have changed before the lock was taken, so only
    // this second look counts.
    if (throughHead && (!readWhole(headPath, head) || head != "ref: " + ref + '\n')) {
        return Outcome::NotHandled;
    }
    // The move happens only if the ref still has the value from. A loose file wins over
    // packed-refs, so the packed value is asked for only when there is no loose file; one that
    // exists but cannot be read goes to git.
    if (readWhole(refPath, current)) {
        if (current != QByteArray::fromStdString(from) + '\n') {
            return Outcome::NotHandled;
        }
    } else if (QFile::exists(refPath) || packedValue(gitDir, ref) != QByteArray::fromStdString(from)) {
        return Outcome::NotHandled;
    }
    const QByteArray value = QByteArray::fromStdString(to) + '\n';
    if (!refLock.Write(value.constData(), static_cast<size_t>(value.size()))) {
        why = systemError("Cannot write the lock of the ref");
        return Outcome::Failed;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    char zone[16];
    zoneAt(now, zone);
    // who is the name and address without a time, unlike the text that Person returns, because the
    // time and zone are added here.
    const QByteArray line = QByteArray::fromStdString(
        from + ' ' + to + ' ' + who + ' ' + std::to_string(now) + ' ' + zone + '\t' + message + '\n');
    // As git does: the reflogs first, the ref last.
    if (!appendLine(refLog, line, settings.fsyncRefs, startLog) ||
        (throughHead && !appendLine(headLog, line, settings.fsyncRefs))) {
        why = systemError("Cannot append to the reflog of the ref");
        return Outcome::Failed;
    }
    // The rename is the moment the ref moves; readers see the old or the new id, never a
    // half-written one.
    if (!refLock.Commit(settings.fsyncRefs)) {
        why = systemError("Cannot move the ref");
        return Outcome::Failed;
    }
    return Outcome::Done;
}

} // namespace

// branch is the short name, without refs/heads/, and must be the branch that HEAD points to.
Outcome MoveBranch(const QString& gitDir, const QString& branch, const std::string& from,
                   const std::string& to, const std::string& who, const std::string& message,
                   const GitFileSettings& settings, QString& why)
{
    return moveRef(gitDir, "refs/heads/" + branch.toUtf8(), true, from, to, who, message, settings, why);
}

// ref is the full name. HEAD is not looked at, so a move of the checked-out branch belongs to
// MoveBranch, which adds the line to HEAD's reflog as well.
Outcome MoveRef(const QString& gitDir, const QByteArray& ref, const std::string& from, const std::string& to,
                const std::string& who, const std::string& message, const GitFileSettings& settings,
                QString& why)
{
    return moveRef(gitDir, ref, false, from, to, who, message, settings, why);
}

QByteArray RefValue(const QString& gitDir, const QByteArray& ref)
{
    QByteArray value;
    if (readWhole(gitDir + QLatin1Char('/') + QString::fromUtf8(ref), value)) {
        // A loose file decides even when it holds no plain id: a symbolic ref ("ref: ...") gives
        // an empty result and packed-refs is not asked.
        return value.size() == 41 && value.endsWith('\n') ? value.left(40) : QByteArray();
    }
    return packedValue(gitDir, ref);
}

// Adds full names to refs; a tag that is both packed and loose appears once because refs is a set.
// After false the set may be partly filled.
bool TagRefs(const QString& gitDir, QSet<QByteArray>& refs)
{
    QByteArray packed;
    if (readWhole(gitDir + QStringLiteral("/packed-refs"), packed)) {
        for (const QByteArray& line : packed.split('\n')) {
            // Lines with the peeled id of an annotated tag ("^" and the id) have no space at this
            // place and are passed over.
            if (line.size() > 41 && line[40] == ' ' && line.mid(41).startsWith("refs/tags/")) {
                refs.insert(line.mid(41));
            }
        }
    }
    const QString folder = gitDir + QStringLiteral("/refs/tags");
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Some process is changing a tag right now, so the list is not reliable.
        if (path.endsWith(QLatin1String(".lock"))) {
            return false;
        }
        // The path below the folder is kept, so a tag in a sub-folder comes out as refs/tags/a/b.
        refs.insert("refs/tags/" + QDir(folder).relativeFilePath(path).toUtf8());
    }
    return true;
}

// Builds a whole pack in memory: entries holds count entries already in pack form, and objects are
// given as type and plain content and compressed here. An empty result means that compressing
// failed.
std::string PackOf(const std::vector<std::pair<int, std::string>>& objects, const std::string& entries,
                   size_t count)
{
    std::string pack("PACK", 4);
    pack.reserve(32 + entries.size() + 512 * objects.size());
    const auto be32 = [&pack](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            pack += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    // The head is "PACK", the version and the number of entries, both big-endian. With 3 ready
    // entries and 2 objects the count is 5, written as 00 00 00 05; a count that differs from the
    // entries that follow makes the pack invalid.
    be32(2);
    be32(static_cast<uint32_t>(count + objects.size()));
    pack += entries;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (!compressor) {
        return std::string();
    }
    for (const auto& [type, content] : objects) {
        // The entry's head records the size before compression, so it can be written before the
        // compressed size is known.
        PackWriter::AppendEntryHeader(type, content.size(), pack);
        const size_t at = pack.size();
        // Room for the worst case is added first and cut back to the bytes really made. The
        // pointer is taken after the resize, which may move the buffer.
        pack.resize(at + libdeflate_zlib_compress_bound(compressor, content.size()));
        const size_t made =
            libdeflate_zlib_compress(compressor, content.data(), content.size(), &pack[at], pack.size() - at);
        if (made == 0) {
            libdeflate_free_compressor(compressor);
            return std::string();
        }
        pack.resize(at + made);
    }
    libdeflate_free_compressor(compressor);
    unsigned char sum[SHA_DIGEST_LENGTH];
    // The pack ends with the SHA-1 of everything before it, so nothing may be added after this.
    SHA1(reinterpret_cast<const unsigned char*>(pack.data()), pack.size(), sum);
    pack.append(reinterpret_cast<const char*>(sum), sizeof sum);
    return pack;
}

namespace {

// Whether packed-refs holds ref, a ref below it (which would stand where its folder must), or a
// ref above it (whose name is a folder of ref's: the two cannot both be).
bool packedNameTaken(const QString& gitDir, const QByteArray& ref)
{
    QByteArray packed;
    if (!readWhole(gitDir + QStringLiteral("/packed-refs"), packed)) {
        return false;
    }
    for (const QByteArray& line : packed.split('\n')) {
        if (line.size() > 41 && line[40] == ' ') {
            const QByteArray name = line.mid(41);
            // The added slash keeps similar names apart: for refs/tags/v1, the names
            // refs/tags/v1/a and refs/tags are in the way, but refs/tags/v10 is not.
            if (name == ref || name.startsWith(ref + '/') || ref.startsWith(name + '/')) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

Outcome CreateRef(const QString& gitDir, const QByteArray& ref, const std::string& id,
                  const GitFileSettings& settings, QString& why)
{
    // With logEveryRef git would start a reflog for the new ref; none is written here.
    if (!settings.ownWrites || settings.logEveryRef || id.size() != 40 || !ref.startsWith("refs/")) {
        return Outcome::NotHandled;
    }
    const QString refPath = gitDir + QLatin1Char('/') + QString::fromUtf8(ref);
    // A reflog left under this name would need a new line, so git gets the work. mkpath also fails
    // when a loose ref is a file where a folder is needed, as refs/tags/a is for refs/tags/a/b.
    if (QFileInfo::exists(gitDir + QStringLiteral("/logs/") + QString::fromUtf8(ref)) ||
        !QDir().mkpath(QFileInfo(refPath).path())) {
        return Outcome::NotHandled;
    }
    LockFile lock(refPath);
    // Checked under the lock, so no other process that keeps to git's locks can make the ref in
    // between. The path may also exist as a folder with refs below it.
    if (!lock.Held() || QFileInfo::exists(refPath) || packedNameTaken(gitDir, ref)) {
        return Outcome::NotHandled;
    }
    const QByteArray value = QByteArray::fromStdString(id) + '\n';
    if (!lock.Write(value.constData(), static_cast<size_t>(value.size()))) {
        why = systemError("Cannot write the lock of the ref");
        return Outcome::Failed;
    }
    if (!lock.Commit(settings.fsyncRefs)) {
        why = systemError("Cannot make the ref");
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Stores content as a loose object and returns its id as 40 hex digits. id is set before the
// writing starts, so a set id alone does not mean that the object was stored.
Outcome WriteObject(const QString& gitDir, const char* type, const std::string& content,
                    const GitFileSettings& settings, std::string& id, QString& why)
{
    if (!settings.ownWrites) {
        return Outcome::NotHandled;
    }
    // The id is the hash of type, size, a NUL and the content, and the same bytes are what gets
    // compressed: the blob "hi" is "blob 2", NUL, "hi".
    const std::string object = std::string(type) + ' ' + std::to_string(content.size()) + '\0' + content;
    unsigned char raw[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(object.data()), object.size(), raw);
    static const char hex[] = "0123456789abcdef";
    id.clear();
    for (const unsigned char b : raw) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    // The first two digits name the folder and the other 38 the file. Only this loose path is
    // looked at, so an object that is so far only in a pack is written again.
    const QByteArray folder =
        QFile::encodeName(gitDir + QStringLiteral("/objects/")) + id.substr(0, 2).c_str();
    const QByteArray path = folder + '/' + id.substr(2).c_str();
    // There already: git only freshens its time, so that a pruning of old objects keeps it.
    if (::access(path.constData(), F_OK) == 0) {
        ::utimes(path.constData(), nullptr);
        return Outcome::Done;
    }
    std::string compressed;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (compressor) {
        compressed.resize(libdeflate_zlib_compress_bound(compressor, object.size()));
        compressed.resize(libdeflate_zlib_compress(compressor, object.data(), object.size(), &compressed[0],
                                                   compressed.size()));
        libdeflate_free_compressor(compressor);
    }
    // Empty both when the compressor could not be made and when it returned 0 for a failure.
    if (compressed.empty()) {
        why = QStringLiteral("Cannot compress the object");
        return Outcome::Failed;
    }
    // Another writer may have made the folder first, which is just as well.
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) {
        why = systemError("Cannot make the object's folder");
        return Outcome::Failed;
    }
    // As git: a temporary file in the object's folder, read-only, linked to its name when whole.
    QByteArray temporary = folder + "/tmp_obj_XXXXXX";
    // mkstemp writes the chosen name over the Xs, so temporary holds the real name from here on.
    // The file lies in the object's own folder so that link and rename stay on one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        why = systemError("Cannot make the object's temporary file");
        return Outcome::Failed;
    }
    const char* data = compressed.data();
    size_t left = compressed.size();
    // Making the file read-only does not affect the descriptor already open, so the writes below
    // still work.
    bool written = ::fchmod(fd, 0444) == 0;
    while (written && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        if (written) {
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Synced before the object gets its name, so that no name can lead to content that a crash has
    // lost.
    written = written && (!settings.fsyncObjects || ::fsync(fd) == 0);
    // close stands first so that the descriptor is released after a failed write too.
    written = ::close(fd) == 0 && written;
    if (!written) {
        why = systemError("Cannot write the object");
        ::unlink(temporary.constData());
        return Outcome::Failed;
    }
    // Another writer of the same object first: its copy is as good.
    if (::link(temporary.constData(), path.constData()) != 0 && errno != EEXIST &&
        std::rename(temporary.constData(), path.constData()) != 0) {
        // Reached only when the link failed for a reason other than an existing object and the
        // rename failed as well; the rename serves file systems without hard links.
        why = systemError("Cannot put the object in place");
        ::unlink(temporary.constData());
        return Outcome::Failed;
    }
    ::unlink(temporary.constData());
    return Outcome::Done;
}

// Returns "name <email> seconds zone" for the author, committer and tagger lines, or an empty text
// when git would change or refuse the name or address; the caller must check for that.
std::string Person(const QString& name, const QString& email, qint64 seconds)
{
    const QByteArray n = name.toUtf8();
    const QByteArray e = email.toUtf8();
    const auto fits = [](const QByteArray& text, bool mayBeEmpty) {
        // git strips these characters, blanks and control characters from both ends of a name.
        // Inside they may stay: "J. Doe" is taken, "Doe Jr." is not.
        static const char trimmed[] = ".,:;<>\"\\'";
        if (text.isEmpty()) {
            return mayBeEmpty;
        }
        for (const char end : {text.front(), text.back()}) {
            if (static_cast<unsigned char>(end) <= ' ' || std::strchr(trimmed, end)) {
                return false;
            }
        }
        return !text.contains('<') && !text.contains('>') && !text.contains('\n') && !text.contains('\0');
    };
    if (!fits(n, false) || !fits(e, true)) {
        return std::string();
    }
    char zone[16];
    zoneAt(seconds, zone);
    return n.toStdString() + " <" + e.toStdString() + "> " + std::to_string(seconds) + " " + zone;
}

// For a commit with exactly one parent; tree and parent are ids in hex. person comes from Person
// and serves as author and committer alike. The message is used as it is, without a line break
// added, so the caller supplies the final one.
std::string CommitObject(const QString& tree, const QString& parent, const std::string& person,
                         const QString& message)
{
    return "tree " + tree.toStdString() + "\nparent " + parent.toStdString() + "\nauthor " + person +
           "\ncommitter " + person + "\n\n" + message.toUtf8().toStdString();
}

std::string TagObject(const QString& commit, const QString& name, const std::string& person,
                      const QString& message)
{
    // git cleans the message up (comment lines and blanks at line ends dropped, one line end
    // added); a line that cleaning leaves as it is is taken, anything else is git's.
    const QByteArray text = message.toUtf8();
    // An empty result leaves the tag to git. A first "#" would make the line a comment, and blanks
    // at the ends would be trimmed.
    if (text.isEmpty() || text.startsWith('#') || static_cast<unsigned char>(text.front()) <= ' ' ||
        static_cast<unsigned char>(text.back()) <= ' ') {
        return std::string();
    }
    // This also refuses line breaks and tabs, so only a single line passes. The cast keeps the
    // bytes of UTF-8 characters, which are 0x80 and above, from counting as negative and being
    // refused.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) {
            return std::string();
        }
    }
    return "object " + commit.toStdString() + "\ntype commit\ntag " + name.toUtf8().toStdString() +
           "\ntagger " + person + "\n\n" + text.toStdString() + '\n';
}

namespace {

uint32_t be32(const char* p)
{
    // Read as unsigned bytes, since a plain char of 0x80 or more could spread its sign over the
    // higher bits. The caller makes sure that four bytes are there.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

void putBe32(QByteArray& out, uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// git's offset varint of index version 4 (not LEB128: every continuation adds one).
bool readVarint(const char*& p, const char* end, uint64_t& value)
{
    if (p >= end) {
        return false;
    }
    unsigned char c = static_cast<unsigned char>(*p++);
    value = c & 127;
    while (c & 128) {
        // Below 2^56 the step to the next byte gives at most 2^63 and a little less than 128, so
        // 64 bits cannot overflow.
        if (p >= end || value >= (uint64_t(1) << 56)) {
            return false;
        }
        // Because of this one, two-byte values begin where one-byte values end: 80 00 gives (0 +
        // 1) * 128 = 128, and 81 00 gives 256.
        ++value;
        c = static_cast<unsigned char>(*p++);
        value = (value << 7) + (c & 127);
    }
    return true;
}

// Reads the head of a node of the cached trees ("TREE" extension): "<name>\0<entries> <trees>\n"
// and, when entries is not -1, the tree's id. False when malformed.
bool readCacheNode(const char*& p, const char* end, QByteArray& name, int& trees)
{
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    const char* newline =
        nul ? static_cast<const char*>(std::memchr(nul, '\n', static_cast<size_t>(end - nul))) : nullptr;
    if (!newline) {
        return false;
    }
    name = QByteArray(p, static_cast<int>(nul - p));
    const QList<QByteArray> counts = QByteArray(nul + 1, static_cast<int>(newline - nul - 1)).split(' ');
    bool okEntries = false;
    bool okTrees = false;
    const int entries = counts.size() == 2 ? counts[0].toInt(&okEntries) : 0;
    trees = counts.size() == 2 ? counts[1].toInt(&okTrees) : 0;
    if (!okEntries || !okTrees || trees < 0 || entries < -1) {
        return false;
    }
    p = newline + 1;
    // A node with -1 entries is invalid and has no id; any other is followed by 20 raw bytes.
    if (entries >= 0) {
        if (end - p < 20) {
            return false;
        }
        p += 20;
    }
    return true;
}

// Moves p past a node and its sub-trees.
bool skipCacheNode(const char*& p, const char* end, QByteArray& name)
{
    int trees = 0;
    if (!readCacheNode(p, end, name, trees)) {
        return false;
    }
    // The children's names go into their own variable, so that the caller gets the name of the
    // outer node.
    QByteArray child;
    for (int i = 0; i < trees; ++i) {
        if (!skipCacheNode(p, end, child)) {
            return false;
        }
    }
    return true;
}

// The cached trees with the root made invalid and its sub-tree drop left out (git rebuilds both
// when it needs them); the other sub-trees are unchanged.
bool invalidateCacheTree(const char* p, const char* end, const QByteArray& drop, QByteArray& out)
{
    QByteArray name;
    int trees = 0;
    // The first node is the root, and its name is empty.
    if (!readCacheNode(p, end, name, trees) || !name.isEmpty()) {
        return false;
    }
    QByteArray children;
    int kept = 0;
    for (int i = 0; i < trees; ++i) {
        const char* start = p;
        if (!skipCacheNode(p, end, name)) {
            return false;
        }
        // Only the root's direct sub-trees are compared by name, so drop must be a single folder
        // name without a slash. A kept sub-tree is copied byte for byte together with everything
        // below it.
        if (name != drop) {
            children.append(start, static_cast<int>(p - start));
            ++kept;
        }
    }
    if (p != end) {
        return false;
    }
    // A root with three sub-trees, one of them dropped, becomes NUL, "-1 2", a line break and the
    // two remaining nodes. The count must match the nodes that follow.
    out = QByteArray(1, '\0') + "-1 " + QByteArray::number(kept) + '\n' + children;
    return true;
}

} // namespace

// Replaces the tree id of one collapsed folder in a sparse index. from and to are raw ids of 20
// bytes, not hex, and folder has no slash at its end. The new index is built in memory and written
// only when all of the old one was understood.
Outcome SetSparseFolder(const QString& gitDir, const std::string& folder, const std::string& from,
                        const std::string& to, const GitFileSettings& settings, QString& why)
{
    if (!settings.ownWrites || from.size() != 20 || to.size() != 20) {
        return Outcome::NotHandled;
    }
    const QString indexPath = gitDir + QStringLiteral("/index");
    // Locked before reading, so that the content read is still the current one when it is
    // replaced.
    LockFile lock(indexPath);
    if (!lock.Held()) {
        return Outcome::NotHandled;
    }
    QByteArray index;
    if (!readWhole(indexPath, index) || index.size() < 12 + 20 || !index.startsWith("DIRC")) {
        return Outcome::NotHandled;
    }
    const int body = index.size() - 20;
    // The last 20 bytes are the hash of all before them; an index where it does not match is not
    // edited.
    if (QCryptographicHash::hash(QByteArray::fromRawData(index.constData(), body),
                                 QCryptographicHash::Sha1) != index.mid(body)) {
        return Outcome::NotHandled;
    }
    const uint32_t version = be32(index.constData() + 4);
    const uint32_t count = be32(index.constData() + 8);
    if (version < 2 || version > 4) {
        return Outcome::NotHandled;
    }
    const std::string wanted = folder + '/';
    const char* const begin = index.constData();
    const char* const end = begin + body;
    const char* p = begin + 12;
    std::string path;
    // Kept as an offset, not a pointer, because the change is made in a copy of the index.
    int found = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const char* entry = p;
        // The fixed part of an entry: 40 bytes of file data with the mode at 24, the id at 40 and
        // the flags at 60.
        if (end - p < 62) {
            return Outcome::NotHandled;
        }
        const uint32_t mode = be32(p + 24);
        const uint16_t flags = static_cast<uint16_t>((uint8_t(p[60]) << 8) | uint8_t(p[61]));
        p += 62;
        // This flag announces two more bytes of flags before the path.
        if (version >= 3 && (flags & 0x4000)) {
            if (end - p < 2) {
                return Outcome::NotHandled;
            }
            p += 2;
        }
        if (version == 4) {
            // Version 4 stores a path as the number of bytes to cut from the end of the previous
            // path and the text to add: after "Data/abc", 3 and "x" give "Data/x". path must
            // therefore keep its value from one entry to the next.
            uint64_t strip = 0;
            if (!readVarint(p, end, strip) || strip > path.size()) {
                return Outcome::NotHandled;
            }
            const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
            if (!nul) {
                return Outcome::NotHandled;
            }
            path.resize(path.size() - strip);
            path.append(p, nul);
            p = nul + 1;
        } else {
            const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
            if (!nul) {
                return Outcome::NotHandled;
            }
            path.assign(p, nul);
            // 1 to 8 zeros pad the entry to a multiple of eight bytes.
            const size_t size = (static_cast<size_t>(nul - entry) + 8) & ~size_t(7);
            // With a path of 5 bytes the entry has 67, and (67 + 8) rounded down to a multiple of
            // eight is 72, so five zeros follow. With 10 bytes it has 72 and grows to 80, since at
            // least one zero must end the path.
            p = entry + size;
            if (p > end) {
                return Outcome::NotHandled;
            }
        }
        // A folder's entry of the sparse index, stage 0.
        if (path == wanted && (mode & 0170000) == 0040000 && (flags & 0x3000) == 0) {
            // The folder no longer has the tree that the caller started from, so nothing may be
            // overwritten.
            if (std::memcmp(entry + 40, from.data(), 20) != 0) {
                return Outcome::NotHandled;
            }
            found = static_cast<int>(entry - begin);
        }
    }
    // The folder has no entry of its own, for example because the index lists its files one by
    // one.
    if (found < 0) {
        return Outcome::NotHandled;
    }
    // The head and the entries are copied unchanged; the new id is as long as the old one, so
    // nothing moves and the offset found above holds in the copy.
    QByteArray out(index.constData(), static_cast<int>(p - begin));
    std::memcpy(out.data() + found + 40, to.data(), 20);
    // Extensions: "<signature><size>" and their data. The cached trees along the folder's path
    // no longer hold; the end-of-entries and offset tables are optional and would need their own
    // hash of what follows, so they go; an unknown required one (lower-case) leaves it to git.
    while (end - p >= 8) {
        const QByteArray signature(p, 4);
        const uint32_t size = be32(p + 4);
        const char* data = p + 8;
        if (static_cast<uint64_t>(end - data) < size) {
            return Outcome::NotHandled;
        }
        p = data + size;
        if (signature == "EOIE" || signature == "IEOT") {
            continue;
        }
        if (signature == "TREE") {
            QByteArray tree;
            if (!invalidateCacheTree(data, data + size, QByteArray::fromStdString(folder), tree)) {
                return Outcome::NotHandled;
            }
            out += signature;
            putBe32(out, static_cast<uint32_t>(tree.size()));
            out += tree;
            continue;
        }
        // "sdir" marks a sparse index, which is what this function edits, so it is the one
        // required extension let through.
        if (signature[0] >= 'a' && signature[0] <= 'z' && signature != "sdir") {
            return Outcome::NotHandled;
        }
        // Starts eight bytes earlier so that the signature and size are copied along with the
        // data.
        out.append(data - 8, static_cast<int>(size) + 8);
    }
    // A remainder shorter than an extension's head means that the index was not understood to its
    // end.
    if (p != end) {
        return Outcome::NotHandled;
    }
    // The hash covers all that was put together above, so any further change to out has to come
    // before it.
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha1);
    if (!lock.Write(out.constData(), static_cast<size_t>(out.size())) || !lock.Commit(settings.fsyncIndex)) {
        why = systemError("Cannot write the index");
        return Outcome::Failed;
    }
    return Outcome::Done;
}

} // namespace gitfiles

} // namespace kvo
