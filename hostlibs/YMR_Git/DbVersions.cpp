#include "YMR_Git/DbVersions.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/DatabaseExploder.h"
#include "YMR_Git/DiffStat.h"
#include "YMR_Git/ExplodedApplier.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitText.h"
#include "YMR_Git/LogSources.h"
#include "YMR_Git/PackWriter.h"
#include "YMR_Git/RefName.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/StepHook.h"
#include "YMR_Git/TableLayout.h"
#include "YMR_Git/TreeDiff.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

namespace {

// A commit's pack kept for its push is at most this large; a larger one goes through git's push.
const size_t kPushablePack = 64 * 1024 * 1024;

void step(const char* name)
{
    stephook::Reach(name);
}

} // namespace

void DbVersions::SetStepHook(std::function<void(const char* step)> hook)
{
    stephook::Set(std::move(hook));
}

DbVersions::DbVersions(const std::wstring& databasePath, const std::wstring& filesFolder,
                       std::set<std::string> localTables, Hooks hooks)
    : GitRepo(filesFolder, false), m_database(databasePath), m_localTables(std::move(localTables)),
      m_hooks(std::move(hooks))
{
}

bool DbVersions::Watch()
{
    SqliteDb db;
    std::string why;
    if (!db.Open(W2U(m_database), true, false) || !db.Exec("BEGIN IMMEDIATE") ||
        !ChangeJournal::Prepare(db, &why)) {
        return fail(QStringLiteral("Cannot watch the changes of %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(why.empty() ? db.Error() : why)));
    }
    std::vector<std::string> names;
    SqliteStmt list = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (list && list.Step() == SQLITE_ROW) {
        if (!ChangeJournal::IsOwnTable(list.Text(0)) && !m_localTables.count(list.Text(0))) {
            names.push_back(list.Text(0));
        }
    }
    list = SqliteStmt();
    for (const std::string& name : names) {
        TableLayout layout;
        bool added = false;
        if (!TableLayout::Read(db, name, layout, &why) ||
            !ChangeJournal::EnsureTriggers(db, layout, added, &why)) {
            db.Exec("ROLLBACK");
            return fail(QString::fromStdString(why));
        }
    }
    return db.Exec("COMMIT") || fail(QString::fromStdString(db.Error()));
}

bool DbVersions::IsDirty()
{
    if (!IsValid()) {
        return true;
    }
    SqliteDb db;
    if (!db.Open(W2U(m_database), false, false)) {
        return true;
    }
    const std::string head = ChangeJournal::State(db, "head");
    const std::string pending = db.QueryText("SELECT count(*) FROM ymr_git_journal");
    db.Close();
    return head.empty() || pending != "0" || QString::fromStdString(head) != resolve(QStringLiteral("HEAD"));
}

bool DbVersions::ensureRepository()
{
    m_madeFirstCommit = false;
    if (m_starting) {
        return GitRepo::ensureRepository();
    }
    if (m_ready && IsValid()) {
        return true;
    }
    m_starting = true;
    bool ok = IsValid() ? Config() == 0 : Init() == 0;
    if (ok) {
        HeadState head = headState();
        if (head.commit.isEmpty()) {
            ok = m_madeFirstCommit = commitDatabase(QStringLiteral("Model database"), head);
        } else {
            ok = reconcile(head);
        }
    }
    m_starting = false;
    m_ready = ok;
    return ok;
}

bool DbVersions::reconcile(HeadState& state)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), false, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    const QString recorded = QString::fromStdString(ChangeJournal::State(db, "head"));
    const QString recordedBranch = QString::fromStdString(ChangeJournal::State(db, "branch"));
    db.Close();
    // Never recorded: the next commit compares every row.
    if (recorded.isEmpty()) {
        return true;
    }
    const QString branch = state.branch;
    const QString head = state.commit;
    const bool sameBranch = recordedBranch.isEmpty() || recordedBranch == branch;
    if (recorded == head && sameBranch) {
        return true;
    }
    auto refuse = [&](const QString& why) {
        return fail(QStringLiteral("The model database %1 and its repository are out of step and cannot "
                                   "be brought together (%2); nothing is committed until they are")
                        .arg(toQ(m_database), why));
    };
    if (resolve(recorded).isEmpty()) {
        return refuse(
            QStringLiteral("the database reflects the commit %1, which the repository lacks").arg(recorded));
    }
    KVO_LOG_WARN(logsrc::DbVersions,
                 QStringLiteral("The model database %1 reflects %2 on %3, the repository is at %4 on %5; "
                                "bringing them into step")
                     .arg(toQ(m_database), recorded, recordedBranch, head, branch)
                     .toStdWString());
    bool ancestor = false;
    // The database went ahead of the branch (a commit or merge stopped before the branch moved):
    // the branch follows it.
    if (sameBranch && !head.isEmpty()) {
        if (!isAncestor(head, recorded, ancestor)) {
            return false;
        }
        if (ancestor) {
            if (!run({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
                      QStringLiteral("--no-stat"), recorded})
                     .Ok()) {
                return refuse(
                    QStringLiteral("the branch cannot be moved to %1: %2").arg(recorded, LastError()));
            }
            state = headState();
            coverFolders(QStringLiteral("HEAD"));
            return true;
        }
    }
    // The repository went ahead (git's step of a switch or merge ran, the database's did not): the
    // database follows it, when what it reflects is kept in the repository.
    bool kept = false;
    if (!isAncestor(recorded, head, kept)) {
        return false;
    }
    if (!kept && !recordedBranch.isEmpty() && recordedBranch != branch) {
        kept = resolve(QStringLiteral("refs/heads/") + recordedBranch) == recorded;
    }
    if (!kept) {
        return refuse(QStringLiteral("the database reflects %1, the branch %2 is at %3 and neither contains "
                                     "the other")
                          .arg(recorded, branch, head));
    }
    return apply(recorded, head, branch, nullptr, true) || refuse(LastError());
}

namespace {

// git's order of a tree's entries: by name, a folder's name read with a trailing slash.
bool gitOrder(std::string_view a, bool aFolder, std::string_view b, bool bFolder)
{
    const size_t n = std::min(a.size(), b.size());
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) {
        return c < 0;
    }
    const auto next = [n](std::string_view name, bool folder) {
        return name.size() > n ? static_cast<unsigned char>(name[n]) : folder ? '/' : 0;
    };
    return next(a, aFolder) < next(b, bFolder);
}

// One file of a commit's tree: its path, mode ("100644") and raw object name.
struct TreeFile
{
    std::string path;
    std::string mode;
    std::string id;
};

std::string rawId(const QByteArray& hex)
{
    std::string id = QByteArray::fromHex(hex).toStdString();
    return id.size() == 20 ? id : std::string();
}

} // namespace

// The trees of the last commit this object made, by folder ("" is the root), so that the next
// commit reads no tree from git. Valid for the root tree it names only; complete when it holds every
// folder of that tree (a folder it lacks is then not there), otherwise what it lacks is asked.
// Each tree is held as git stores it ("<mode> <name>\0<20-byte id>" per entry, in git's order):
// an edit copies the runs of entries it keeps, and no entry is an object of its own.
struct DbVersions::TreeCache
{
    std::string root;
    bool complete = false;
    std::unordered_map<std::string, std::string> folders;
};

// What a commit learns on its way for the steps after it: the record of the files beside the rows
// (.git/ymr-files: the commit, the digest of those files and the index's stamp), which lets the
// next commit skip "git add" and "git diff" while all three still hold; and the rows' folder's
// tree before and after, for the index.
struct DbVersions::CommitNotes
{
    // The record's new version, made before the digest so that its time is the file system's own
    // time before the files were read.
    QByteArray recordPath;
    int fd = -1;
    QByteArray print;
    // A file changed within the file system's time step of the digest: a later change could keep
    // its times, so the digest is not recorded.
    bool racy = true;
    std::string rowsBefore;
    std::string rowsAfter;
    // The commit's pack entries and their count when they hold every object its parent lacks.
    std::string pushEntries;
    size_t pushCount = 0;
    // The commit's pack while the disk takes it (PackWriter::Start); the database records the
    // commit only after its Finish.
    std::unique_ptr<PackWriter> pack;

    CommitNotes() = default;
    CommitNotes(const CommitNotes&) = delete;
    CommitNotes& operator=(const CommitNotes&) = delete;
    ~CommitNotes()
    {
        if (fd >= 0) {
            ::close(fd);
            ::unlink((recordPath + ".new").constData());
        }
    }
};

DbVersions::~DbVersions() = default;

namespace {

// The index file's identity and times: git replaces the index whole, so any write of it changes
// them.
QByteArray indexStamp(const QString& gitDir)
{
    struct stat info;
    if (::stat(QFile::encodeName(gitDir + QStringLiteral("/index")).constData(), &info) != 0) {
        return QByteArray();
    }
    return QByteArray::number(static_cast<qlonglong>(info.st_size)) + ' ' +
           QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ' ' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_nsec));
}

QByteArray filesRecord(const QString& commit, const QByteArray& print, const QByteArray& index)
{
    return commit.toLatin1() + '\n' + print.toHex() + '\n' + index + '\n';
}

// Starts the record of the files beside the rows and takes their digest.
void takePrint(const QString& gitDir, const QString& workTree, DbVersions::CommitNotes& notes)
{
    notes.recordPath = QFile::encodeName(gitDir + QStringLiteral("/ymr-files"));
    notes.fd =
        ::open((notes.recordPath + ".new").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    struct stat made;
    if (notes.fd < 0 || ::fstat(notes.fd, &made) != 0) {
        return;
    }
    timespec newest{0, 0};
    notes.print = GitQueryCache::Print(workTree, &newest);
    notes.racy = notes.print.isEmpty() || newest.tv_sec > made.st_mtim.tv_sec ||
                 (newest.tv_sec == made.st_mtim.tv_sec && newest.tv_nsec >= made.st_mtim.tv_nsec);
}

// Keeps the record for commit; without it (or on failure) the next commit asks git.
void keepRecord(DbVersions::CommitNotes& notes, const QString& gitDir, const QString& commit)
{
    if (notes.fd < 0) {
        return;
    }
    const int fd = notes.fd;
    notes.fd = -1;
    const QByteArray record = filesRecord(commit, notes.print, indexStamp(gitDir));
    const QByteArray temporary = notes.recordPath + ".new";
    const bool written = !notes.racy && !commit.isEmpty() &&
                         ::write(fd, record.constData(), static_cast<size_t>(record.size())) == record.size();
    if (::close(fd) != 0 || !written ||
        std::rename(temporary.constData(), notes.recordPath.constData()) != 0) {
        ::unlink(temporary.constData());
    }
}

// One entry of a tree as git stores it, read in place.
struct RawEntry
{
    size_t size = 0;
    std::string_view mode;
    std::string_view name;
    const char* id = nullptr;
    bool folder = false;
};

// Reads the entry at p of a tree that ends at end; false when none is there whole.
bool readEntry(const char* p, const char* end, RawEntry& e)
{
    if (p >= end) {
        return false;
    }
    const char* const space = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
    const char* const nul =
        space ? static_cast<const char*>(std::memchr(space, '\0', static_cast<size_t>(end - space)))
              : nullptr;
    if (!nul || end - nul - 1 < 20) {
        return false;
    }
    e.size = static_cast<size_t>(nul + 21 - p);
    e.mode = std::string_view(p, static_cast<size_t>(space - p));
    e.name = std::string_view(space + 1, static_cast<size_t>(nul - space - 1));
    e.id = nul + 1;
    e.folder = e.mode == "40000";
    return true;
}

// The id of the rows' folder in a root tree; empty when it is not there.
std::string rowsTree(const std::string& root)
{
    const char* p = root.data();
    const char* const end = p + root.size();
    RawEntry e;
    while (readEntry(p, end, e)) {
        if (e.folder && e.name == ExplodedLayout::Folder()) {
            return std::string(e.id, 20);
        }
        p += e.size;
    }
    return std::string();
}

// One entry of a tree while it is made: its name, mode and raw object name.
struct TreeEntry
{
    std::string name;
    std::string mode;
    std::string id;
    bool folder;
};

// A tree made of entries in any order, sorted into git's.
std::string treeContent(std::vector<TreeEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
        return gitOrder(a.name, a.folder, b.name, b.folder);
    });
    std::string content;
    for (const TreeEntry& e : entries) {
        content += e.mode;
        content += ' ';
        content += e.name;
        content += '\0';
        content += e.id;
    }
    return content;
}

// An edit of an entry of a folder: set to mode and id, or gone (id empty). The views point into
// the commit's edits and the folders' names and ids, which outlive it.
struct EntryEdit
{
    std::string_view name;
    bool folder;
    std::string_view mode;
    std::string_view id;
};

// A folder of a commit's tree while its entries are edited.
struct EditedFolder
{
    // The tree as the last commit had it, then as the edits leave it.
    std::string content;
    // Its place in the cache, when the cache held it (an element's place outlasts rehashing).
    std::string* cached = nullptr;
    std::vector<EntryEdit> edits;
    // The new tree's name; empty for a folder emptied.
    std::string id;
};

// Applies f.edits to f.content, in git's order: the entries between two edits are copied as they
// lie. fresh receives the objects of the entries that are new or changed.
void applyEdits(EditedFolder& f, std::vector<std::string>& fresh)
{
    std::vector<EntryEdit>& edits = f.edits;
    std::stable_sort(edits.begin(), edits.end(), [](const EntryEdit& a, const EntryEdit& b) {
        return gitOrder(a.name, a.folder, b.name, b.folder);
    });
    std::string out;
    size_t grow = 0;
    for (const EntryEdit& x : edits) {
        grow += x.mode.size() + x.name.size() + x.id.size() + 2;
    }
    out.reserve(f.content.size() + grow);
    const char* p = f.content.data();
    const char* const end = p + f.content.size();
    RawEntry e;
    bool have = readEntry(p, end, e);
    for (size_t i = 0; i < edits.size(); ++i) {
        const EntryEdit& x = edits[i];
        // The last edit of an entry is the one that holds.
        if (i + 1 < edits.size() && edits[i + 1].folder == x.folder && edits[i + 1].name == x.name) {
            continue;
        }
        const char* const kept = p;
        while (have && gitOrder(e.name, e.folder, x.name, x.folder)) {
            p += e.size;
            have = readEntry(p, end, e);
        }
        out.append(kept, static_cast<size_t>(p - kept));
        const bool same = have && e.folder == x.folder && e.name == x.name;
        if (!x.id.empty()) {
            out.append(x.mode.data(), x.mode.size());
            out += ' ';
            out.append(x.name.data(), x.name.size());
            out += '\0';
            out.append(x.id.data(), x.id.size());
            if (!same || e.mode != x.mode || std::memcmp(e.id, x.id.data(), 20) != 0) {
                fresh.emplace_back(x.id);
            }
        }
        if (same) {
            p += e.size;
            have = readEntry(p, end, e);
        }
    }
    out.append(p, static_cast<size_t>(end - p));
    f.content = std::move(out);
}

// Packs the trees over files[begin, end), all below the folder whose path with its slash is
// prefix; gives the name of the folder's tree and keeps its entries in cache. files are in byte
// order of their paths, so the files of one sub-folder lie together.
std::string packTree(PackWriter& pack, const std::vector<TreeFile>& files, size_t begin, size_t end,
                     size_t prefix, DbVersions::TreeCache& cache)
{
    std::vector<TreeEntry> entries;
    for (size_t i = begin; i < end;) {
        const std::string& path = files[i].path;
        const size_t slash = path.find('/', prefix);
        if (slash == std::string::npos) {
            entries.push_back({path.substr(prefix), files[i].mode, files[i].id, false});
            ++i;
            continue;
        }
        const std::string folder = path.substr(0, slash + 1);
        size_t last = i + 1;
        while (last < end && files[last].path.compare(0, folder.size(), folder) == 0) {
            ++last;
        }
        entries.push_back({path.substr(prefix, slash - prefix), "40000",
                           packTree(pack, files, i, last, folder.size(), cache), true});
        i = last;
    }
    std::string content = treeContent(entries);
    std::string id = pack.Add(PackWriter::Type::Tree, content);
    cache.folders[prefix ? files[begin].path.substr(0, prefix - 1) : std::string()] = std::move(content);
    return id;
}

// Applies the edits (an empty mode: the file goes) to the tree root (the last commit's) and packs
// the trees that change; after receives the new root tree, rootBefore the root tree as it was, and
// fresh the objects of every entry of the new tree that the old one lacks at the same path (new
// files and the trees above them). The trees along the edited paths come from cache where it knows
// them, the others from catFile (one run of "git cat-file --batch -z"); cache then holds the new
// tree.
bool editTrees(const QString& root, const std::vector<TreeFile>& edits, PackWriter& pack,
               const std::function<GitResult(const QByteArray&)>& catFile, DbVersions::TreeCache& cache,
               std::string& after, std::string& rootBefore, std::vector<std::string>& fresh, QString& error)
{
    const std::string rootId = rawId(root.toLatin1());
    if (cache.root != rootId) {
        cache.folders.clear();
        cache.complete = false;
    }
    // The folders edited here are taken out of the cache: it names no tree until the new one.
    cache.root.clear();
    // Every folder along a changed path; "" is the root. A folder already there has its parents
    // there too.
    std::map<std::string, EditedFolder, std::less<>> folders;
    folders[std::string()];
    for (const TreeFile& e : edits) {
        size_t slash = e.path.rfind('/');
        const std::string_view path(e.path);
        // A file in the place of a folder (or the reverse): git's listing also names what goes.
        const EntryEdit edit{slash == std::string::npos ? path : path.substr(slash + 1), false, e.mode, e.id};
        if (slash == std::string::npos) {
            folders.begin()->second.edits.push_back(edit);
            continue;
        }
        const auto place = folders.find(path.substr(0, slash));
        if (place != folders.end()) {
            place->second.edits.push_back(edit);
            continue;
        }
        auto made = folders.try_emplace(e.path.substr(0, slash));
        made.first->second.edits.push_back(edit);
        while (made.second && slash != 0 && (slash = e.path.rfind('/', slash - 1)) != std::string::npos) {
            made = folders.try_emplace(e.path.substr(0, slash));
        }
    }
    // Their trees in the last commit: from the cache, the others read in one git run (a folder
    // that is not there is new).
    QByteArray request;
    std::vector<std::string> asked;
    for (auto& [folder, content] : folders) {
        auto known = cache.folders.find(folder);
        if (known != cache.folders.end()) {
            content.content = std::move(known->second);
            content.cached = &known->second;
            continue;
        }
        if (cache.complete) {
            continue;
        }
        request +=
            root.toLatin1() + (folder.empty() ? QByteArray() : ':' + QByteArray::fromStdString(folder));
        request += '\0';
        asked.push_back(folder);
    }
    GitResult read;
    if (!asked.empty()) {
        read = catFile(request);
        if (!read.Ok()) {
            error = read.ErrorText();
            return false;
        }
    }
    const char* p = read.out.constData();
    const char* const end = p + read.out.size();
    int asking = 0;
    for (const std::string& folder : asked) {
        // Each request: "<id> <type> <size>\n<content>\n", or "<request> missing\n".
        const int next = request.indexOf('\0', asking);
        const QByteArray missing = request.mid(asking, next - asking) + " missing\n";
        asking = next + 1;
        if (static_cast<size_t>(end - p) >= static_cast<size_t>(missing.size()) &&
            std::memcmp(p, missing.constData(), static_cast<size_t>(missing.size())) == 0) {
            p += missing.size();
            continue;
        }
        const char* const lineEnd =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const QList<QByteArray> header =
            lineEnd ? QByteArray(p, static_cast<int>(lineEnd - p)).split(' ') : QList<QByteArray>();
        bool sized = false;
        const qlonglong size = header.value(2).toLongLong(&sized);
        if (header.size() != 3 || header[0].size() != 40 || !sized || size < 0 ||
            end - lineEnd - 1 < size + 1) {
            error = QStringLiteral("git cat-file gave an answer it cannot be read for %1")
                        .arg(QString::fromStdString(folder));
            return false;
        }
        const char* data = lineEnd + 1;
        p = data + size + 1;
        EditedFolder& f = folders.find(folder)->second;
        if (header[1] != "tree") {
            // A file where a folder is to be: the edits of its parent replace it.
            continue;
        }
        const char* const stop = data + size;
        bool ordered = true;
        RawEntry e;
        RawEntry last;
        for (const char* q = data; q < stop; q += e.size) {
            if (!readEntry(q, stop, e)) {
                error = QStringLiteral("The tree of %1 in %2 cannot be read")
                            .arg(QString::fromStdString(folder), root);
                return false;
            }
            ordered = ordered && (q == data || gitOrder(last.name, last.folder, e.name, e.folder));
            last = e;
        }
        f.content.assign(data, stop);
        // git keeps its trees in its order; one that some other tool wrote may hold another,
        // which is sorted once here.
        if (!ordered) {
            std::vector<TreeEntry> entries;
            for (const char* q = data; readEntry(q, stop, e); q += e.size) {
                entries.push_back(
                    {std::string(e.name), std::string(e.mode), std::string(e.id, 20), e.folder});
            }
            f.content = treeContent(entries);
        }
    }
    if (folders.begin()->second.content.empty() && root != QLatin1String(TreeDiff::EmptyTree())) {
        error = QStringLiteral("The tree %1 cannot be read").arg(root);
        return false;
    }
    rootBefore = folders.begin()->second.content;
    fresh.clear();

    // Deepest folders first; the trees of one depth are packed together, then their parents take
    // their names.
    const auto depth = [](const std::string& folder) {
        return std::count(folder.begin(), folder.end(), '/') + !folder.empty();
    };
    struct Pending
    {
        long depth;
        const std::string* name;
        EditedFolder* folder;
    };
    std::vector<Pending> order;
    order.reserve(folders.size());
    for (auto& [folder, content] : folders) {
        order.push_back({depth(folder), &folder, &content});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Pending& a, const Pending& b) { return a.depth > b.depth; });
    std::vector<const std::string*> packed;
    std::vector<std::string> ids;
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin;
        while (end < order.size() && order[end].depth == order[begin].depth) {
            ++end;
        }
        packed.clear();
        for (size_t k = begin; k < end; ++k) {
            EditedFolder& f = *order[k].folder;
            // The edits are all there: the folders below set theirs before.
            applyEdits(f, fresh);
            // An emptied folder goes from its parent; the root stays (as the empty tree).
            if (!f.content.empty() || order[k].name->empty()) {
                packed.push_back(&f.content);
            }
        }
        pack.Add(PackWriter::Type::Tree, packed, ids);
        for (size_t k = begin, made = 0; k < end; ++k) {
            EditedFolder& f = *order[k].folder;
            const std::string& folder = *order[k].name;
            if (!f.content.empty() || folder.empty()) {
                f.id = std::move(ids[made++]);
                if (f.cached) {
                    *f.cached = std::move(f.content);
                } else {
                    cache.folders[folder] = std::move(f.content);
                }
            } else {
                cache.folders.erase(folder);
            }
            if (folder.empty()) {
                after = f.id;
                continue;
            }
            const size_t slash = folder.rfind('/');
            const std::string_view path(folder);
            EditedFolder& parent = slash == std::string::npos ? folders.begin()->second
                                                              : folders.find(path.substr(0, slash))->second;
            parent.edits.push_back({slash == std::string::npos ? path : path.substr(slash + 1), true,
                                    f.id.empty() ? std::string_view() : std::string_view("40000"), f.id});
        }
        begin = end;
    }
    cache.root = after;
    if (after.empty()) {
        error = QStringLiteral("The new tree could not be made");
        return false;
    }
    return true;
}

// git's best common ancestors of two commits, all of them.
QStringList mergeBaseArgs(const QString& a, const QString& b)
{
    return {QStringLiteral("merge-base"), QStringLiteral("--all"), a, b};
}

} // namespace

bool DbVersions::writeFirstCommit(const std::vector<DatabaseExploder::Change>& rows, const QByteArray& staged,
                                  const QString& message, QString& commit, QString& tree)
{
    // Every file is new: the objects and trees go into one pack written here, hashed and
    // compressed on all cores, and git only makes the commit.
    std::vector<TreeFile> files;
    files.reserve(rows.size());
    std::vector<const std::string*> contents;
    contents.reserve(rows.size());
    for (const DatabaseExploder::Change& c : rows) {
        if (!c.gone) {
            files.push_back({c.path, "100644", std::string()});
            contents.push_back(&c.content);
        }
    }
    PackWriter pack;
    std::vector<std::string> ids;
    pack.Add(PackWriter::Type::Blob, contents, ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        files[i].id = std::move(ids[i]);
    }
    // --raw -z: ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0"; the other files'
    // objects are in the repository already (git add wrote them).
    const QList<QByteArray> fields = staged.split('\0');
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        const QByteArray& info = fields[i];
        const std::string id = info.size() < 98 ? std::string() : rawId(info.mid(56, 40));
        if (id.empty() || !info.endsWith('A')) {
            return fail(
                QStringLiteral("git listed a staged change it cannot name: %1").arg(QString::fromUtf8(info)));
        }
        files.push_back({fields[i + 1].toStdString(), info.mid(8, 6).toStdString(), id});
    }
    if (files.empty()) {
        tree = QLatin1String(TreeDiff::EmptyTree());
        return makeCommit(tree, {}, message, defaultIdentity(), commit);
    }
    std::sort(files.begin(), files.end(),
              [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
    m_trees = std::make_unique<TreeCache>();
    tree = QString::fromStdString(PackWriter::Hex(packTree(pack, files, 0, files.size(), 0, *m_trees)));
    m_trees->root = rawId(tree.toLatin1());
    m_trees->complete = true;
    QString error;
    const QString folder = packFolder();
    if (folder.isEmpty()) {
        return false;
    }
    const bool written = pack.Write(folder, error);
    if (!written) {
        return fail(QStringLiteral("Cannot write the first commit's objects: %1").arg(error));
    }
    return makeCommit(tree, {}, message, defaultIdentity(), commit);
}

bool DbVersions::writeCommit(const QString& head, const std::vector<DatabaseExploder::Change>& rows,
                             const QString& message, QString& commit, QString& tree, CommitNotes& notes)
{
    // The other files of the model folder (resources) go with the database. The index holds the
    // rows' folder as one entry of the sparse checkout; they are left out by the pathspec.
    if (!coverFolders(QString())) {
        return false;
    }
    // One digest of the files beside the rows serves the flow's clean mark and the record.
    const QString gitDir = gitFolder();
    if (!gitDir.isEmpty()) {
        takePrint(gitDir, workTree(), notes);
    }
    // Within a flow, files that have not changed since git last found nothing to commit at this
    // head need no git run to say so again.
    if (rows.empty() && !head.isEmpty() && queries().IsClean(head, notes.print)) {
        // The mark lives in memory only: it does not become a record for later processes.
        notes.racy = true;
        commit = head;
        return true;
    }
    // The files beside the rows as the last commit recorded them: unchanged files, an index no
    // one wrote since and the same HEAD need no git run to find nothing staged.
    bool unchanged = false;
    if (!gitDir.isEmpty()) {
        QByteArray recorded;
        QFile record(QFile::decodeName(notes.recordPath));
        if (!head.isEmpty() && !notes.print.isEmpty() && record.open(QIODevice::ReadOnly)) {
            recorded = record.read(4096);
        }
        unchanged = !recorded.isEmpty() && recorded == filesRecord(head, notes.print, indexStamp(gitDir));
    }
    const QStringList others{QStringLiteral("--"), QStringLiteral("."),
                             QStringLiteral(":(exclude)") + QLatin1String(ExplodedLayout::Folder())};
    GitResult staged{true, 0, {}, {}};
    if (!unchanged) {
        if (!run(QStringList{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--sparse")} +
                 others)
                 .Ok()) {
            return false;
        }
        // "git diff" reads the sparse index as it is; diff-index and write-tree would expand it to
        // every row first.
        staged = run(QStringList{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--raw"),
                                 QStringLiteral("-z"), QStringLiteral("--no-renames"),
                                 QStringLiteral("--no-abbrev"), QStringLiteral("--no-ext-diff"),
                                 head.isEmpty() ? QLatin1String(TreeDiff::EmptyTree()) : head} +
                     others);
        if (!staged.Ok()) {
            return false;
        }
    }
    if (!head.isEmpty() && rows.empty() && staged.out.isEmpty()) {
        // As for the record: a file changed within the file system's time step of the digest
        // could change again at the same times and size, so such files are looked at again.
        if (!notes.racy) {
            queries().MarkClean(head, notes.print);
        }
        commit = head;
        return true;
    }
    if (head.isEmpty()) {
        return writeFirstCommit(rows, staged.out, message, commit, tree);
    }
    // The commit is the last one plus the changed files: the new objects and the trees along
    // their paths go into one small pack written here, so a commit of k rows reads and writes
    // about k trees, whatever the size of the model.
    std::vector<TreeFile> edits;
    edits.reserve(rows.size());
    std::vector<const std::string*> contents;
    std::vector<std::string> ids;
    // Rows read on a commit of a few are named while they are read.
    bool named = true;
    for (const DatabaseExploder::Change& c : rows) {
        edits.push_back({c.path, c.gone ? std::string() : std::string("100644"), std::string()});
        if (!c.gone) {
            contents.push_back(&c.content);
            ids.push_back(c.id);
            named = named && c.id.size() == 20;
        }
    }
    auto owned = std::make_unique<PackWriter>();
    PackWriter& pack = *owned;
    if (named) {
        pack.AddNamed(PackWriter::Type::Blob, contents, ids);
    } else {
        pack.Add(PackWriter::Type::Blob, contents, ids);
    }
    for (size_t i = 0, k = 0; i < edits.size(); ++i) {
        if (!edits[i].mode.empty()) {
            edits[i].id = std::move(ids[k++]);
        }
    }
    // --raw -z: ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0"; the objects of the
    // other files are in the repository already (git add wrote them).
    const QList<QByteArray> fields = staged.out.split('\0');
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        const QByteArray& info = fields[i];
        const std::string id = info.size() < 98 ? std::string() : rawId(info.mid(56, 40));
        if (id.empty()) {
            return fail(
                QStringLiteral("git listed a staged change it cannot name: %1").arg(QString::fromUtf8(info)));
        }
        const bool gone = info.endsWith('D');
        edits.push_back({fields[i + 1].toStdString(), gone ? std::string() : info.mid(8, 6).toStdString(),
                         gone ? std::string() : id});
    }
    std::string after;
    QString error;
    // Paths below a tree, not a commit: git would read the commit again for every request.
    const auto catFile = [this](const QByteArray& request) {
        return run({QStringLiteral("cat-file"), QStringLiteral("--batch"), QStringLiteral("--buffer"),
                    QStringLiteral("-z")},
                   request);
    };
    if (tree.isEmpty()) {
        const GitResult r = run({QStringLiteral("rev-parse"), head + QStringLiteral("^{tree}")});
        if (!r.Ok()) {
            return false;
        }
        tree = QString::fromLatin1(r.out.trimmed());
    }
    if (!m_trees) {
        m_trees = std::make_unique<TreeCache>();
    }
    std::string rootBefore;
    std::vector<std::string> fresh;
    if (!editTrees(tree, edits, pack, catFile, *m_trees, after, rootBefore, fresh, error)) {
        return fail(QStringLiteral("Cannot make the commit's trees: %1").arg(error));
    }
    notes.rowsBefore = rowsTree(rootBefore);
    const auto rootAfter = m_trees->folders.find(std::string());
    notes.rowsAfter = rootAfter == m_trees->folders.end() ? std::string() : rowsTree(rootAfter->second);
    const QString before = tree;
    tree = QString::fromStdString(PackWriter::Hex(after));
    // Rows that the journal named but that did not change: no commit, nothing written.
    if (tree == before) {
        commit = head;
        return true;
    }
    const QString folder = packFolder();
    if (folder.isEmpty()) {
        return false;
    }
    // The commit goes into the same pack; git makes it only for an identity it would rewrite.
    const GitIdentity& who = defaultIdentity();
    const std::string person = gitfiles::Person(who.name, who.email, QDateTime::currentSecsSinceEpoch());
    const std::string text =
        person.empty() ? std::string() : gitfiles::CommitObject(tree, head, person, message);
    const std::string made = text.empty() ? std::string() : pack.Add(PackWriter::Type::Commit, text);
    if (!pack.Start(folder, error) || (made.empty() && !pack.Finish(error))) {
        return fail(QStringLiteral("Cannot write the commit's objects: %1").arg(error));
    }
    if (made.empty()) {
        return makeCommit(tree, {head}, message, defaultIdentity(), commit);
    }
    notes.pack = std::move(owned);
    commit = QString::fromStdString(PackWriter::Hex(made));
    // The pack serves a push of the commit when it holds everything the parent lacks (files that
    // "git add" wrote are in git's objects, not in it): every entry of the new tree that the old
    // one lacks at its path.
    std::vector<std::string> names;
    std::string entries = pack.Entries(names);
    const std::unordered_set<std::string> packed(names.begin(), names.end());
    if (!entries.empty() && entries.size() <= kPushablePack && packed.count(made) && packed.count(after) &&
        std::all_of(fresh.begin(), fresh.end(),
                    [&](const std::string& id) { return packed.count(id) > 0; })) {
        notes.pushEntries = std::move(entries);
        notes.pushCount = names.size();
    }
    return true;
}

QString DbVersions::packFolder()
{
    // The plain ".git" folder keeps its objects inside, unless git is told to look elsewhere.
    const QString gitDir = gitFolder();
    const char* const objects = "GIT_OBJECT_DIRECTORY";
    if (m_packFolder.isEmpty() && !gitDir.isEmpty() &&
        GitEnvironment::Value(QLatin1String(objects)).isNull() && !qEnvironmentVariableIsSet(objects)) {
        m_packFolder = QDir(gitDir).absoluteFilePath(QStringLiteral("objects/pack"));
    }
    if (m_packFolder.isEmpty()) {
        const GitResult folder =
            run({QStringLiteral("rev-parse"), QStringLiteral("--git-path"), QStringLiteral("objects/pack")});
        if (folder.Ok()) {
            m_packFolder = QDir(workTree()).absoluteFilePath(QString::fromUtf8(folder.out.trimmed()));
        }
    }
    return m_packFolder;
}

bool DbVersions::commitDatabase(const QString& message, HeadState& state)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), true, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    std::string synced = ChangeJournal::State(db, "head");
    const std::string syncedBranch = ChangeJournal::State(db, "branch");
    // Out of step (a step of this object failed halfway, or another process moved the branch):
    // brought together first, or nothing is committed.
    if (!synced.empty() &&
        (QString::fromStdString(synced) != state.commit ||
         (!syncedBranch.empty() && QString::fromStdString(syncedBranch) != state.branch))) {
        if (!reconcile(state)) {
            return false;
        }
        synced = ChangeJournal::State(db, "head");
    }
    const QString head = state.commit;
    // A database that has never recorded a commit (first commit, or made beside the repository)
    // is compared row by row; otherwise the journal says what changed.
    const bool full = head.isEmpty() || synced.empty();
    DatabaseExploder exploder(workTree(), head, db, m_localTables, &m_schema);
    DatabaseExploder::Result written;
    QString error;
    if (!exploder.Write(full, written, error)) {
        return fail(QStringLiteral("Cannot serialise the model database %1: %2").arg(toQ(m_database), error));
    }
    QString newHead;
    QString treeId = state.tree;
    CommitNotes notes;
    if (!writeCommit(head, written.changes, message, newHead, treeId, notes)) {
        return false;
    }
    // Rows that the journal named but that did not change make no commit.
    if (!head.isEmpty() && treeId == state.tree) {
        newHead = head;
    }
    const bool changed = newHead != head;
    // The database records the commit before the branch moves: a stop in between leaves a
    // database ahead of its branch, which the next call brings forward (reconcile).
    // A flow commits before each step; one with nothing to commit finds the record as it would
    // write it, and a transaction that writes nothing costs the file no write and no flush.
    const auto record = [&] {
        const bool recorded = written.journalSeq == 0 &&
                              ChangeJournal::State(db, "head") == newHead.toStdString() &&
                              ChangeJournal::State(db, "branch") == state.branch.toStdString() &&
                              ChangeJournal::State(db, "layouts") == written.layoutDigest;
        return recorded || (ChangeJournal::SetState(db, "head", newHead.toStdString()) &&
                            ChangeJournal::SetState(db, "branch", state.branch.toStdString()) &&
                            ChangeJournal::SetState(db, "layouts", written.layoutDigest) &&
                            ChangeJournal::Clear(db, written.journalSeq));
    };
    // The record is made while the disk takes the commit's pack; it is committed only once the
    // pack is on disk and in place.
    const bool recorded = db.Exec("BEGIN IMMEDIATE") && record();
    const QString why = QString::fromStdString(db.Error());
    QString packError;
    if (notes.pack && !notes.pack->Finish(packError)) {
        db.Exec("ROLLBACK");
        return fail(QStringLiteral("Cannot write the commit's objects: %1").arg(packError));
    }
    step("commit:objects");
    if (!recorded || !db.Exec("COMMIT")) {
        const QString reason = recorded ? QString::fromStdString(db.Error()) : why;
        db.Exec("ROLLBACK");
        return fail(QStringLiteral("Cannot record the commit in the model database %1: %2")
                        .arg(toQ(m_database), reason));
    }
    db.Close();
    step("commit:database");
    // The index follows before the branch: an index ahead of its branch is what a fast-forward to
    // the recorded commit expects at the next open.
    if (changed) {
        // Asked at the first commit, so that later ones run no git at all.
        fileSettings();
        if (!updateIndex(newHead, notes)) {
            return false;
        }
        step("commit:index");
        if (!moveBranch(state.branch, head, newHead, message)) {
            return false;
        }
        step("commit:branch");
        if (!state.branch.isEmpty()) {
            learnHead({newHead, treeId, state.branch});
            if (notes.pushCount > 0) {
                keepPushableCommit(state.branch, head, newHead, std::move(notes.pushEntries),
                                   notes.pushCount);
            }
        }
    }
    // Last: a record that names a commit HEAD is not at is never trusted.
    keepRecord(notes, gitFolder(), newHead);
    state.commit = newHead;
    state.tree = treeId;
    m_head = state;
    return true;
}

void DbVersions::RecordCheckout(const std::wstring& filesFolder, const QString& commit)
{
    const QString workTree = QDir::cleanPath(toQ(filesFolder));
    const QString gitDir = workTree + QStringLiteral("/.git");
    if (commit.size() != 40 || !QFileInfo(gitDir).isDir()) {
        return;
    }
    CommitNotes notes;
    takePrint(gitDir, workTree, notes);
    keepRecord(notes, gitDir, commit);
}

bool DbVersions::updateIndex(const QString& commit, const CommitNotes& notes)
{
    const QString gitDir = gitFolder();
    // Only the rows changed: git's own "add" left every other entry as the commit has it.
    if (!gitDir.isEmpty() && notes.rowsBefore.size() == 20 && notes.rowsAfter.size() == 20) {
        if (notes.rowsBefore == notes.rowsAfter) {
            return true;
        }
        QString why;
        switch (gitfiles::SetSparseFolder(gitDir, ExplodedLayout::Folder(), notes.rowsBefore, notes.rowsAfter,
                                          fileSettings(), why)) {
        case gitfiles::Outcome::Done:
            return true;
        case gitfiles::Outcome::Failed:
            return fail(QStringLiteral("Cannot update the index of %1: %2").arg(workTree(), why));
        case gitfiles::Outcome::NotHandled:
            break;
        }
    }
    return run({QStringLiteral("read-tree"), QStringLiteral("-m"), commit}).Ok();
}

GitRepo::HeadState DbVersions::knownHead()
{
    // HEAD as this object's last commit left it, when git's files still say so: HEAD names the
    // branch and the branch's own file the commit (anything else is asked of git).
    if (!m_head.commit.isEmpty() && !m_head.branch.isEmpty()) {
        const QDir git(QDir(workTree()).filePath(QStringLiteral(".git")));
        QFile headFile(git.filePath(QStringLiteral("HEAD")));
        QFile refFile(git.filePath(QStringLiteral("refs/heads/") + m_head.branch));
        if (headFile.open(QIODevice::ReadOnly) && refFile.open(QIODevice::ReadOnly) &&
            headFile.read(4096) == "ref: refs/heads/" + m_head.branch.toUtf8() + '\n' &&
            refFile.read(4096) == m_head.commit.toLatin1() + '\n') {
            return m_head;
        }
    }
    return headState();
}

bool DbVersions::Commit(const wchar_t* message)
{
    if (!ensureRepository()) {
        return false;
    }
    // The repository was made just now, with everything there is to commit.
    if (m_madeFirstCommit) {
        return true;
    }
    const QString text = gittext::FromWide(message);
    HeadState head = knownHead();
    return commitDatabase(text.isEmpty() ? QStringLiteral("Changes") : text, head);
}

bool DbVersions::apply(const QString& from, const QString& to, const QString& branch, DiffStat* diff,
                       bool keepLocal, bool* onlyRows, ExplodedApplier::RowsTrees* rowsTrees)
{
    SqliteDb db;
    if (!db.Open(W2U(m_database), true, false)) {
        return fail(QStringLiteral("Cannot open the model database %1: %2")
                        .arg(toQ(m_database), QString::fromStdString(db.Error())));
    }
    DiffStat changes;
    QString error;
    if (!ExplodedApplier(workTree(), db)
             .Apply(from, to, branch, &changes, error, keepLocal, onlyRows, rowsTrees)) {
        return fail(
            QStringLiteral("The model database %1 cannot take the changes: %2").arg(toQ(m_database), error));
    }
    db.Close();
    if (diff) {
        *diff = changes;
    }
    if (m_hooks.changed && !changes.IsEmpty()) {
        m_hooks.changed(changes);
    }
    return true;
}

bool DbVersions::SwitchBranch(const wchar_t* name, DiffStat* diff)
{
    const QString branch = gittext::FromWide(name);
    if (!RefName::IsValid(branch)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(branch));
    }
    if (!ensureRepository()) {
        return false;
    }
    HeadState head = knownHead();
    const QString current = head.branch;
    if (current == branch) {
        return true;
    }
    QStringList checkout;
    if (!branchCheckout(branch, checkout) ||
        !commitDatabase(QStringLiteral("Changes before switching to %1").arg(branch), head)) {
        return false;
    }
    const QString before = head.commit;
    if (!run(checkout).Ok()) {
        return false;
    }
    // A stop here leaves the database on the branch it came from; the next call brings it along.
    step("switch:git");
    coverFolders(QStringLiteral("HEAD"));
    if (!apply(before, resolve(QStringLiteral("HEAD")), branch, diff)) {
        const QString why = LastError();
        run({QStringLiteral("checkout"), QStringLiteral("-q"), current, QStringLiteral("--")});
        return fail(why);
    }
    return true;
}

bool DbVersions::Merge(const wchar_t* branch, DiffStat* diff)
{
    const QString name = gittext::FromWide(branch);
    if (!RefName::IsValid(name) && !RefName::IsValidRemoteBranch(name)) {
        return fail(QStringLiteral("Not a usable branch name: %1").arg(name));
    }
    if (!ensureRepository()) {
        return false;
    }
    HeadState head = knownHead();
    if (!commitDatabase(QStringLiteral("Changes before merging %1").arg(name), head)) {
        return false;
    }
    const QString before = head.commit;
    // The walk below needs their commit, which the listing of branches kept since the fetch mostly
    // names: then it runs beside the question that confirms the commit, instead of after it.
    const QString listed = listedCommit(name);
    std::future<GitResult> walk;
    if (listed.size() == 40 && listed != before) {
        walk = runAside(mergeBaseArgs(before, listed));
    }
    // Their commit and its tree in one run: the tree is HEAD's after a fast-forward. Asked by the
    // branch's full name: git's own lookup of a short one would take a tag of that name first.
    const QString ref = branchRef(name);
    const GitResult named =
        ref.isEmpty()
            ? GitResult()
            : run({QStringLiteral("cat-file"), QStringLiteral("--batch-check=%(objectname) %(objecttype)")},
                  (ref + QStringLiteral("^{commit}\n") + ref + QStringLiteral("^{tree}\n")).toUtf8(),
                  QProcessEnvironment(), true);
    const QList<QByteArray> answers = named.out.split('\n');
    const QString theirs = named.Ok() && answers.value(0).endsWith(" commit")
                               ? QString::fromLatin1(answers.value(0).left(40))
                               : QString();
    if (theirs.size() != 40) {
        return fail(QStringLiteral("Merging %1 failed: there is no such branch").arg(name));
    }
    const QString theirTree =
        answers.value(1).endsWith(" tree") ? QString::fromLatin1(answers.value(1).left(40)) : QString();
    // The branch is there already (a proposal nobody changed): nothing to walk.
    if (theirs == before) {
        return true;
    }
    // One walk answers both questions: a commit is in the other's history exactly when it is
    // their only best common ancestor.
    const QStringList walkArgs = mergeBaseArgs(before, theirs);
    if (listed != theirs && walk.valid()) {
        walk.wait(); // asked about another commit: its answer is not this one's
        walk = std::future<GitResult>();
    }
    const GitResult bases = joinAside(walkArgs, walk);
    if (!bases.started || (bases.exitCode != 0 && bases.exitCode != 1)) {
        return fail(QStringLiteral("Cannot compare the commits %1 and %2: %3")
                        .arg(theirs, before, bases.ErrorText()));
    }
    const QList<QByteArray> found = bases.out.trimmed().split('\n');
    const bool upToDate = found == QList<QByteArray>{theirs.toLatin1()};
    const bool fastForward = !upToDate && found == QList<QByteArray>{before.toLatin1()};
    if (upToDate) {
        return true;
    }
    QString merged = theirs;
    // The merged commit's tree: theirs for a fast-forward, else the one the merge makes.
    QString mergedTree = theirTree;
    if (!fastForward) {
        // The merge is made from the objects alone: nothing of the work tree, the branch or the
        // database changes before it is known to be clean.
        const GitResult r =
            run({QStringLiteral("-c"), QStringLiteral("merge.renames=false"), QStringLiteral("merge-tree"),
                 QStringLiteral("--write-tree"), QStringLiteral("--name-only"),
                 QStringLiteral("--no-messages"), before, theirs},
                QByteArray(), QProcessEnvironment(), true);
        if (r.exitCode == 1) {
            QStringList conflicts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!conflicts.isEmpty()) {
                conflicts.removeFirst(); // the tree line
            }
            return fail(QStringLiteral("Merging %1 failed: both sides changed %2")
                            .arg(name, conflicts.mid(0, 8).join(QStringLiteral(", "))));
        }
        if (!r.Ok()) {
            return fail(QStringLiteral("Merging %1 failed: %2").arg(name, r.ErrorText()));
        }
        const QString tree = QString::fromLatin1(r.out.split('\n').value(0).trimmed());
        mergedTree = tree;
        const QString text = RefName::IsValid(name)
                                 ? QStringLiteral("Merge branch '%1'").arg(name)
                                 : QStringLiteral("Merge remote-tracking branch '%1'").arg(name);
        if (!makeCommit(tree, {before, theirs}, text, defaultIdentity(), merged)) {
            return false;
        }
    }
    step("merge:objects");
    // The database takes the merge (and records it) before the branch moves to it.
    bool onlyRows = false;
    ExplodedApplier::RowsTrees rowsTrees;
    if (!apply(before, merged, head.branch, diff, false, &onlyRows, &rowsTrees)) {
        return false;
    }
    step("merge:database");
    const std::optional<QByteArray> listing = keptRefListing();
    if (!fastForwardTo(head.branch, before, merged, onlyRows ? &rowsTrees : nullptr)) {
        const QString why = LastError();
        // The branch stayed: the database goes back to it.
        if (!apply(merged, before, head.branch, nullptr)) {
            return fail(QStringLiteral("Merging %1 failed (%2), and the model database cannot go back: %3")
                            .arg(name, why, LastError()));
        }
        return fail(QStringLiteral("Merging %1 failed: %2").arg(name, why));
    }
    if (listing) {
        keepRefListing(*listing, head.branch, before, merged);
    }
    maintainWhenDue();
    m_head = {merged, mergedTree, head.branch};
    learnHead(m_head);
    if (onlyRows) {
        // No folder came or went beside the rows: the sparse checkout covers them already.
        keepCleanAcrossRows(before, merged);
    } else {
        coverFolders(QStringLiteral("HEAD"));
    }
    return true;
}

bool DbVersions::fastForwardTo(const QString& branch, const QString& before, const QString& merged,
                               const ExplodedApplier::RowsTrees* rowsTrees)
{
    const QString gitDir = gitFolder();
    auto byGit = [&] {
        return run({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
                    QStringLiteral("--no-stat"), merged})
            .Ok();
    };
    if (!rowsTrees || gitDir.isEmpty() || branch.isEmpty() || rowsTrees->from.size() != 20 ||
        rowsTrees->to.size() != 20) {
        return byGit();
    }
    // Nothing beside the rows changed, and the rows are not in the work tree: git's fast-forward
    // would rewrite the index's entry of their folder and move the branch, nothing more. The
    // index goes first, as after a commit: an index ahead of its branch is what the fast-forward
    // to the recorded commit at the next open expects.
    QString why;
    switch (gitfiles::SetSparseFolder(gitDir, ExplodedLayout::Folder(), rowsTrees->from, rowsTrees->to,
                                      fileSettings(), why)) {
    case gitfiles::Outcome::Done:
        break;
    case gitfiles::Outcome::Failed:
        return fail(QStringLiteral("Cannot update the index of %1: %2").arg(workTree(), why));
    case gitfiles::Outcome::NotHandled:
        // An index in another form (a full one, a folder with changes staged): git decides.
        return byGit();
    }
    step("merge:index");
    // The reflog line git's own fast-forward writes.
    const std::string message = "merge " + merged.toStdString() + ": Fast-forward";
    switch (gitfiles::MoveBranch(gitDir, branch, before.toStdString(), merged.toStdString(), reflogPerson(),
                                 message, fileSettings(), why)) {
    case gitfiles::Outcome::Done:
        queries().Forget();
        return true;
    case gitfiles::Outcome::NotHandled:
        // git's fast-forward finds the index at the merged rows already, as it would leave them.
        return byGit();
    case gitfiles::Outcome::Failed:
        break;
    }
    const QString moveFailed = QStringLiteral("Cannot move the branch %1 to %2: %3").arg(branch, merged, why);
    // The branch stayed: so does the index.
    QString back;
    if (gitfiles::SetSparseFolder(gitDir, ExplodedLayout::Folder(), rowsTrees->to, rowsTrees->from,
                                  fileSettings(), back) != gitfiles::Outcome::Done &&
        !run({QStringLiteral("read-tree"), QStringLiteral("-m"), before}).Ok()) {
        KVO_LOG_WARN(
            logsrc::DbVersions,
            QStringLiteral("The index of %1 was not put back to %2").arg(workTree(), before).toStdWString());
    }
    return fail(moveFailed);
}

void DbVersions::keepCleanAcrossRows(const QString& before, const QString& after)
{
    // The files beside the rows that git found nothing to commit in at "before", unchanged since
    // (the same print), are as clean at "after", which differs in the rows' folder only (the
    // check leaves it out): the next commit of the flow needs no "git add" and "git diff" to say
    // so again.
    const QByteArray print = GitQueryCache::Print(workTree(), nullptr);
    if (queries().IsClean(before, print)) {
        queries().MarkClean(after, print);
    }
}

bool DbVersions::CommitUndoOp(const char* name)
{
    return !m_hooks.recordUndoStep || m_hooks.recordUndoStep(name);
}

bool DbVersions::FlushUndoStack()
{
    return Commit(L"Pending changes");
}

bool DbVersions::SwitchVersion(const wchar_t* name, DiffStat* diff)
{
    return SwitchBranch(name, diff);
}

void DbVersions::headMoved(const QString& from, const QString& to)
{
    // An empty commit: the same tree.
    if (m_head.commit == from) {
        m_head.commit = to;
    }
    SqliteDb db;
    if (db.Open(W2U(m_database), true, false) && ChangeJournal::State(db, "head") == from.toStdString()) {
        ChangeJournal::SetState(db, "head", to.toStdString());
    }
}

} // namespace kvo
