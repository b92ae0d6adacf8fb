/*
 * Asks git for the files that differ between two trees and for the contents of objects, and parses
 * its raw output into structs. Two process-wide stores spare repeated git runs: the last
 * unrestricted diff between two object ids, which Changes filters by path, and the objects
 * Prefetch read ahead, which the next fitting Read takes away. Each store has its own mutex, held
 * only while the store is looked at or replaced and not while git runs. ReadObjects and Prefetch
 * both go through Read, so they share its parsing and its use of the store.
 */
#include "YMR_Git/TreeDiff.h"

#include "YMR_Git/GitProcess.h"
#include "YMR_Git/GitText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace kvo {

namespace {

// git writes forty zeros as the id of the side on which a file does not exist.
const std::string kNoObject(40, '0');

// A path that git reads as itself: a file, or a folder and everything below it.
bool isLiteral(const QString& path)
{
    // These characters have a meaning of their own in git's path patterns, so a path with one of
    // them is left for git to match.
    static const QRegularExpression magic(QStringLiteral("[*?\\[\\]:!^\\\\]"));
    if (path.isEmpty() || path.contains(magic)) {
        return false;
    }
    // git normalises ".", ".." and empty segments; the kept diff compares paths as written.
    const QStringList segments = path.split(QLatin1Char('/'));
    return std::none_of(segments.begin(), segments.end(), [](const QString& s) {
        return s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..");
    });
}

// The last full diff, valid for exactly this repository and pair of ids. It needs no expiry,
// because an object id always names the same content.
struct KeptDiff
{
    QString repository;
    QString from;
    QString to;
    std::vector<TreeChange> changes;
};

// Function statics are built at first use, and C++ makes that safe between threads.
std::mutex& keptMutex()
{
    static std::mutex mutex;
    return mutex;
}

KeptDiff& kept()
{
    static KeptDiff diff;
    return diff;
}

// Answers read ahead for one repository, by the request text as written, which need not be an
// object id.
struct KeptObjects
{
    QString repository;
    std::unordered_map<std::string, TreeDiff::Object> answers;
};

std::mutex& keptObjectsMutex()
{
    static std::mutex mutex;
    return mutex;
}

KeptObjects& keptObjects()
{
    static KeptObjects objects;
    return objects;
}

// The kept answers to the requests, taken, when it holds them all.
bool takeKept(const QString& repository, const std::vector<std::string>& requests,
              std::vector<TreeDiff::Object>& objects)
{
    std::lock_guard<std::mutex> lock(keptObjectsMutex());
    KeptObjects& kept = keptObjects();
    // All or nothing: one request without an answer sends the whole set to git and leaves the
    // store as it is.
    if (kept.answers.empty() || kept.repository != repository ||
        !std::all_of(requests.begin(), requests.end(),
                     [&kept](const std::string& r) { return kept.answers.count(r) > 0; })) {
        return false;
    }
    objects.clear();
    objects.reserve(requests.size());
    for (const std::string& request : requests) {
        // Copied rather than moved, so a request that occurs twice gets its content both times.
        objects.push_back(kept.answers[request]);
    }
    // The store serves one read and is then emptied, with answers nobody asked for, so the
    // contents do not stay in memory.
    kept = KeptObjects();
    return true;
}

} // namespace

bool TreeDiff::Changes(const QString& repository, const QString& from, const QString& to,
                       const QStringList& paths, std::vector<TreeChange>& changes, QString& error)
{
    changes.clear();
    // Only ids may use the kept diff; a branch name can point elsewhere at the next call.
    const bool ids = gittext::IsObjectId(from) && gittext::IsObjectId(to);
    if (ids && std::all_of(paths.begin(), paths.end(), isLiteral)) {
        // The lock stays until the matches are copied, since last refers to the shared diff
        // itself.
        std::lock_guard<std::mutex> lock(keptMutex());
        const KeptDiff& last = kept();
        if (last.repository == repository && last.from == from && last.to == to) {
            for (const TreeChange& c : last.changes) {
                const QString path = QString::fromStdString(c.path);
                if (paths.isEmpty() || std::any_of(paths.begin(), paths.end(), [&path](const QString& p) {
                        // The added slash keeps the match at a folder border: "model/a" takes
                        // "model/a/x.json" but not "model/ab.json".
                        return path == p || path.startsWith(p + QLatin1Char('/'));
                    })) {
                    changes.push_back(c);
                }
            }
            return true;
        }
    }
    QStringList args{QStringLiteral("diff-tree"),
                     QStringLiteral("-r"),
                     QStringLiteral("-z"),
                     QStringLiteral("--raw"),
                     QStringLiteral("--no-renames"),
                     QStringLiteral("--no-abbrev"),
                     QStringLiteral("--end-of-options"),
                     from,
                     to,
                     QStringLiteral("--")};
    args << paths;
    // diff-tree reads the index though it never uses it, and a sparse one it first expands to
    // every row of the model (most of its time): it gets an index file that does not exist.
    // A file found where that name points (git would read it, and fail on what is not an index)
    // moves it on to the next name.
    QProcessEnvironment noIndex;
    const QFileInfo gitDir(QDir(repository).filePath(QStringLiteral(".git")));
    // Tries index.none, then index.none.1 up to index.none.7, and stops at the first free name. If
    // .git is not a folder or all eight names are taken, noIndex stays empty and no other index
    // file is named.
    for (int n = 0; gitDir.isDir() && noIndex.isEmpty() && n < 8; ++n) {
        const QString none =
            QDir(gitDir.absoluteFilePath())
                .filePath(QStringLiteral("index.none") + (n == 0 ? QString() : QStringLiteral(".%1").arg(n)));
        if (!QFileInfo::exists(none)) {
            noIndex.insert(QStringLiteral("GIT_INDEX_FILE"), none);
        }
    }
    const GitResult r = GitProcess::Run(repository, args, QByteArray(), noIndex);
    if (!r.Ok()) {
        error = r.ErrorText();
        return false;
    }
    // ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0" per file.
    const QByteArray& out = r.out;
    int at = 0;
    // Each turn takes one file. For ":100644 100644 <id> <id> M" the fields after the colon are
    // the two modes, the two ids and the status, and the path runs to the second NUL. With -z git
    // does not quote paths, and --no-renames keeps it to one path per entry.
    while (at < out.size()) {
        const int end = out.indexOf('\0', at);
        if (end < 0 || out[at] != ':') {
            error = QStringLiteral("unexpected output of git diff-tree");
            return false;
        }
        const QList<QByteArray> fields = out.mid(at + 1, end - at - 1).split(' ');
        const int pathEnd = out.indexOf('\0', end + 1);
        if (fields.size() < 5 || pathEnd < 0) {
            error = QStringLiteral("unexpected output of git diff-tree");
            return false;
        }
        TreeChange change;
        change.status = fields[4].isEmpty() ? 'M' : fields[4][0];
        // Callers see only A, D and M; a change of type (T), for example, becomes M.
        if (change.status != 'A' && change.status != 'D') {
            change.status = 'M';
        }
        change.oldId = fields[2].toStdString();
        change.newId = fields[3].toStdString();
        change.newMode = fields[1].toStdString();
        // An absent side is passed on as an empty id: the old one of an added file, the new one of
        // a deleted file.
        if (change.oldId == kNoObject) {
            change.oldId.clear();
        }
        if (change.newId == kNoObject) {
            change.newId.clear();
        }
        change.path = out.mid(end + 1, pathEnd - end - 1).toStdString();
        changes.push_back(std::move(change));
        at = pathEnd + 1;
    }
    // Only a diff without path limits is kept. One made for some paths would later pass for the
    // whole and hide the other changes.
    if (ids && paths.isEmpty()) {
        std::lock_guard<std::mutex> lock(keptMutex());
        kept() = KeptDiff{repository, from, to, changes};
    }
    return true;
}

// Adds to contents without clearing it, under the id git answered with rather than the request
// text. One missing object fails the call, and those before it stay in contents.
bool TreeDiff::ReadObjects(const QString& repository, const std::vector<std::string>& ids,
                           std::unordered_map<std::string, std::string>& contents, QString& error)
{
    std::vector<Object> objects;
    if (!Read(repository, ids, objects, error)) {
        return false;
    }
    for (size_t n = 0; n < ids.size(); ++n) {
        if (objects[n].missing) {
            error = QStringLiteral("object %1 cannot be read").arg(QString::fromStdString(ids[n]));
            return false;
        }
        contents[objects[n].id] = std::move(objects[n].content);
    }
    return true;
}

bool TreeDiff::Read(const QString& repository, const std::vector<std::string>& requests,
                    std::vector<Object>& objects, QString& error)
{
    objects.clear();
    // The test for no requests comes first: takeKept would find an empty list fully answered and
    // throw the store away.
    if (requests.empty() || takeKept(repository, requests, objects)) {
        return true;
    }
    QByteArray input;
    for (const std::string& request : requests) {
        // One request a line: a line break would be read as two.
        if (request.find('\n') != std::string::npos) {
            error = QStringLiteral("not an object name: %1").arg(QString::fromStdString(request));
            return false;
        }
        input += QByteArray::fromStdString(request);
        input += '\n';
    }
    // --buffer: the answers go out in large writes, not one flush per object.
    const GitResult r = GitProcess::Run(
        repository, {QStringLiteral("cat-file"), QStringLiteral("--batch"), QStringLiteral("--buffer")},
        input);
    if (!r.Ok()) {
        error = r.ErrorText();
        return false;
    }
    // "<id> <type> <size>\n<content>\n", or "<request> missing\n" (also "ambiguous").
    const QByteArray& out = r.out;
    objects.resize(requests.size());
    int at = 0;
    // git answers in the order of the requests, one answer each, so the nth answer belongs to the
    // nth request.
    for (size_t n = 0; n < requests.size(); ++n) {
        const int lineEnd = out.indexOf('\n', at);
        if (lineEnd < 0) {
            error = QStringLiteral("git cat-file stopped early");
            return false;
        }
        const QByteArray line = out.mid(at, lineEnd - at);
        const QList<QByteArray> header = line.split(' ');
        // The length of the first field matters as well as the count: "HEAD:my file missing" also
        // has three fields, but does not begin with an id of 40 characters.
        if (header.size() != 3 || header[0].size() != 40) {
            if (line.endsWith(" missing") || line.endsWith(" ambiguous")) {
                at = lineEnd + 1;
                // The object stays as resize made it, which keeps the later answers at their own
                // positions.
                continue;
            }
            error = QStringLiteral("object %1 cannot be read").arg(QString::fromLatin1(line));
            return false;
        }
        bool ok = false;
        const int size = header[2].toInt(&ok);
        // The size decides where the content ends, since the content may hold line breaks; it must
        // lie wholly within the output.
        if (!ok || size < 0 || lineEnd + 1 + size > out.size()) {
            error = QStringLiteral("git cat-file gave a short object");
            return false;
        }
        Object& object = objects[n];
        object.missing = false;
        object.id = header[0].toStdString();
        object.type = header[1].toStdString();
        object.content.assign(out.constData() + lineEnd + 1, static_cast<size_t>(size));
        // Skips the content and the line break after it. With "<id> blob 5" at the start of the
        // output, lineEnd is 47, the content takes 48 to 52 and the next header starts at 54.
        at = lineEnd + 1 + size + 1;
    }
    return true;
}

// A failure is dropped and leaves nothing new in the store; a later Read then asks git and reports
// the error itself.
void TreeDiff::Prefetch(const QString& repository, const std::vector<std::string>& requests)
{
    std::vector<Object> objects;
    QString error;
    if (!Read(repository, requests, objects, error)) {
        return;
    }
    KeptObjects read{repository, {}};
    for (size_t n = 0; n < requests.size(); ++n) {
        // Only what exists is kept: a request that named nothing is asked of git again.
        if (!objects[n].missing) {
            read.answers.emplace(requests[n], std::move(objects[n]));
        }
    }
    // Locked only now because Read takes the same mutex in takeKept, and a std::mutex cannot be
    // locked twice by one thread. The new answers replace the earlier ones whole.
    std::lock_guard<std::mutex> lock(keptObjectsMutex());
    keptObjects() = std::move(read);
}

} // namespace kvo
