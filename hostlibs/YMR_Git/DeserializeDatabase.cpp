#include "YMR_Git/DeserializeDatabase.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/BlobStream.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/GitText.h"
#include "YMR_Git/LogSources.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"
#include "YMR_Git/TableRows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <unistd.h>

namespace kvo {

namespace {

// One file of the serialised form: its path relative to the "exploded" folder and where its
// content is (a blob id of git's objects, or a path on disk). Contents are read a batch at a time,
// so that a large model never lies in memory whole.
struct SerialFile
{
    std::string path;
    std::string source;
};
using SerialFiles = std::vector<SerialFile>;

// Where the files' contents come from.
class Contents
{
public:
    virtual ~Contents() = default;
    // Every file that will be read, in the order of the reads; once, before the first read.
    virtual void Plan(const std::vector<const SerialFile*>& files) { (void)files; }
    // Files read at a time.
    virtual size_t Batch() const = 0;
    // The contents of the files, in their order.
    virtual bool Read(const std::vector<const SerialFile*>& files, std::vector<std::string>& contents,
                      std::string& error) = 0;
};

bool readFile(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    content.clear();
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return n == 0;
}

bool isHex(const std::string& text, size_t size)
{
    return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Every file below the folder (links and other special files are refused).
bool filesOnDisk(const QString& folder, SerialFiles& files, std::string& error)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const int prefix = folder.size() + 1;
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const std::string relative = path.mid(prefix).toStdString();
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
            error = "unexpected entry " + relative;
            return false;
        }
        if (info.isFile()) {
            files.push_back({relative, path.toStdString()});
        }
    }
    return true;
}

class DiskContents : public Contents
{
public:
    size_t Batch() const override { return 4096; }
    bool Read(const std::vector<const SerialFile*>& files, std::vector<std::string>& contents,
              std::string& error) override
    {
        contents.resize(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            if (!readFile(files[i]->source, contents[i])) {
                error = "cannot read " + files[i]->path;
                return false;
            }
        }
        return true;
    }
};

// Every file of the folder in the commit, named by its blob in git's objects.
bool filesInCommit(const QString& workTree, const QString& commit, SerialFiles& files, std::string& error)
{
    const QString folder = QString::fromLatin1(ExplodedLayout::Folder());
    const GitResult list = GitProcess::Run(
        workTree, {QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("-z"),
                   QStringLiteral("--full-tree"), commit, QStringLiteral("--"), folder + QLatin1Char('/')});
    if (!list.Ok()) {
        error = list.ErrorText().toStdString();
        return false;
    }
    // "<mode> <type> <id>\t<path>\0"
    for (const QByteArray& entry : list.out.split('\0')) {
        const int tab = entry.indexOf('\t');
        if (tab < 0) {
            continue;
        }
        const std::string path = entry.mid(tab + 1 + folder.size() + 1).toStdString();
        if (!entry.startsWith("100644 blob ") && !entry.startsWith("100755 blob ")) {
            error = "unexpected entry " + path;
            return false;
        }
        files.push_back({path, entry.mid(12, 40).toStdString()});
    }
    return true;
}

// The blobs of git's objects, all read by one git program as the rows go into the database: the
// first rows are written while git still reads the rest.
class GitContents : public Contents
{
public:
    explicit GitContents(const QString& workTree) : m_workTree(workTree) {}
    void Plan(const std::vector<const SerialFile*>& files) override
    {
        m_plan = files;
        std::vector<std::string> ids;
        ids.reserve(files.size());
        for (const SerialFile* f : files) {
            ids.push_back(f->source);
        }
        m_stream = std::make_unique<BlobStream>(m_workTree, std::move(ids));
    }
    // Small batches: the database gets its first rows early.
    size_t Batch() const override { return 512; }
    bool Read(const std::vector<const SerialFile*>& files, std::vector<std::string>& contents,
              std::string& error) override
    {
        contents.resize(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            if (!m_stream || m_next >= m_plan.size() || m_plan[m_next] != files[i]) {
                error = "the rows were not read in the planned order";
                return false;
            }
            ++m_next;
            std::string why;
            if (!m_stream->Next(contents[i], why)) {
                error = "git holds no content for " + files[i]->path + ": " + why;
                return false;
            }
        }
        return true;
    }

private:
    QString m_workTree;
    std::vector<const SerialFile*> m_plan;
    size_t m_next = 0;
    std::unique_ptr<BlobStream> m_stream;
};

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

class Builder
{
public:
    explicit Builder(SqliteDb& db) : m_db(db) {}

    bool Run(SerialFiles& files, Contents& read, std::string& error)
    {
        // Path order: where two rows name one id, the later one gets a new id.
        std::sort(files.begin(), files.end(),
                  [](const SerialFile& a, const SerialFile& b) { return a.path < b.path; });
        // Per table folder: its layout file and its rows (path below the folder, file), in path order.
        struct Folder
        {
            const SerialFile* layout = nullptr;
            std::vector<std::pair<std::string, const SerialFile*>> rows;
        };
        std::map<std::string, Folder> folders;
        for (const SerialFile& file : files) {
            const std::vector<std::string> parts = splitPath(file.path);
            Folder& folder = folders[parts[0]];
            if (parts.size() == 2 && parts[1] == ExplodedLayout::LayoutFile()) {
                folder.layout = &file;
            } else if (parts.size() == 4 && isHex(parts[1], 2) && isHex(parts[2], 1) && !parts[3].empty()) {
                folder.rows.emplace_back(file.path.substr(parts[0].size() + 1), &file);
            } else {
                error = "unexpected entry " + file.path;
                return false;
            }
        }
        std::vector<const SerialFile*> layoutFiles;
        for (const auto& [folder, parts] : folders) {
            std::string name;
            if (!ExplodedLayout::Decode(folder, name)) {
                error = "the folder " + folder + " names no table";
                return false;
            }
            if (!parts.layout) {
                error = "the table " + name + " has no layout file";
                return false;
            }
            layoutFiles.push_back(parts.layout);
        }
        // The layouts first, then each table's rows, in the order of the tables and their paths.
        std::vector<const SerialFile*> order = layoutFiles;
        for (const auto& entry : folders) {
            for (const auto& row : entry.second.rows) {
                order.push_back(row.second);
            }
        }
        read.Plan(order);
        std::vector<std::string> layoutTexts;
        if (!read.Read(layoutFiles, layoutTexts, error)) {
            return false;
        }
        std::map<std::string, TableLayout> layouts;
        size_t next = 0;
        for (const auto& [folder, parts] : folders) {
            std::string name;
            ExplodedLayout::Decode(folder, name);
            TableLayout& layout = layouts[folder];
            if (!TableLayout::FromJson(layoutTexts[next++], layout, &error)) {
                return false;
            }
            // A local table comes from a repository written before such tables stayed out of it:
            // the file keeps it with its rows, unwatched, as it keeps its own local tables.
            if (layout.name != name ||
                (ChangeJournal::IsOwnTable(name) && !ChangeJournal::IsLocalTable(name))) {
                error = "the layout file in " + folder + " names another table";
                return false;
            }
            if (!layout.versionedRows && !parts.rows.empty()) {
                error = "unexpected entry " + folder + "/" + parts.rows.front().first;
                return false;
            }
            for (const std::string& statement : layout.CreateSql()) {
                if (!m_db.Exec(statement)) {
                    error = "cannot make the table " + name + ": " + m_db.Error();
                    return false;
                }
            }
        }
        for (const auto& [folder, layout] : layouts) {
            if (!rows(folder, layout, folders[folder].rows, read, error)) {
                return false;
            }
        }
        if (!ChangeJournal::Prepare(m_db, &error)) {
            return false;
        }
        for (const auto& [folder, layout] : layouts) {
            bool added = false;
            if (layout.versionedRows && !ChangeJournal::IsLocalTable(layout.name) &&
                !ChangeJournal::EnsureTriggers(m_db, layout, added, &error)) {
                return false;
            }
        }
        // As a commit of the database works out its layouts' digest: it matches the commit's own
        // only when the database's layouts then read exactly as these files.
        std::map<std::string, std::string> texts;
        for (size_t i = 0; i < layoutFiles.size(); ++i) {
            const std::string& name = layouts[splitPath(layoutFiles[i]->path)[0]].name;
            if (!ChangeJournal::IsOwnTable(name)) {
                texts[name] = layoutTexts[i];
            }
        }
        m_layoutDigest = ExplodedLayout::LayoutsDigest(texts);
        return true;
    }

    // The digest of the layout files (ExplodedLayout::LayoutsDigest). Recorded with the commit, it
    // tells the first commit whose layouts read as the files that none of them differs from the
    // repository's.
    const std::string& LayoutDigest() const { return m_layoutDigest; }

private:
    bool rows(const std::string& folder, const TableLayout& layout,
              const std::vector<std::pair<std::string, const SerialFile*>>& files, Contents& read,
              std::string& error)
    {
        if (files.empty()) {
            return true;
        }
        TableRows rows(m_db, layout);
        if (!rows.Prepare(&error)) {
            return false;
        }
        const bool guidKey = layout.KeyColumns() == std::vector<std::string>{"GUID"};
        std::vector<std::vector<StoredValue>> idTaken;
        struct Batch
        {
            bool ok = false;
            std::vector<std::string> contents;
            std::string error;
        };
        const size_t batchSize = read.Batch();
        const auto load = [&read, &files, batchSize](size_t start) {
            Batch batch;
            std::vector<const SerialFile*> list;
            for (size_t i = start; i < std::min(files.size(), start + batchSize); ++i) {
                list.push_back(files[i].second);
            }
            batch.ok = read.Read(list, batch.contents, batch.error);
            return batch;
        };
        // The next batch is read while this one goes into the database.
        // A future still pending on an early return is waited for when it goes.
        std::future<Batch> next = std::async(std::launch::async, load, 0);
        for (size_t start = 0; start < files.size(); start += batchSize) {
            const size_t end = std::min(files.size(), start + batchSize);
            const Batch batch = next.get();
            if (end < files.size()) {
                next = std::async(std::launch::async, load, end);
            }
            if (!batch.ok) {
                error = batch.error;
                return false;
            }
            for (size_t i = start; i < end; ++i) {
                if (!row(rows, guidKey, folder, files[i].first, batch.contents[i - start], idTaken, error)) {
                    return false;
                }
            }
        }
        for (const auto& values : idTaken) {
            if (!rows.InsertWithNewId(values)) {
                error = "cannot add a row of " + layout.name + ": " + rows.Error();
                return false;
            }
        }
        return true;
    }

    // A primary key may hold NULL (SQLite lets one other than the row id); a GUID never does, every
    // row gets one before it is written.
    bool row(TableRows& rows, bool guidKey, const std::string& folder, const std::string& relative,
             const std::string& file, std::vector<std::vector<StoredValue>>& idTaken, std::string& error)
    {
        const std::string where = folder + "/" + relative;
        if (file.empty() || file.back() != '\n' || file.find('\n') != file.size() - 1) {
            error = where + " is not one row line";
            return false;
        }
        const std::string content = file.substr(0, file.size() - 1);
        RowLine::Columns line;
        std::vector<StoredValue> values;
        if (!RowLine::Parse(content, line, &error) || !rows.Values(line, values, &error)) {
            error = where + ": " + error;
            return false;
        }
        const std::vector<StoredValue> key = rows.Key(values);
        if ((guidKey &&
             std::any_of(key.begin(), key.end(),
                         [](const StoredValue& v) { return v.kind == StoredValue::Kind::Null; })) ||
            ExplodedLayout::RowPathInFolder(folder, ChangeJournal::KeyText(key)) != where) {
            error = where + " does not hold the row its name gives";
            return false;
        }
        switch (rows.Insert(values)) {
        case TableRows::Outcome::Done:
            return true;
        case TableRows::Outcome::IdTaken:
            idTaken.push_back(values);
            return true;
        case TableRows::Outcome::Failed:
            break;
        }
        error = "cannot add " + where + ": " + rows.Error();
        return false;
    }

    SqliteDb& m_db;
    std::string m_layoutDigest;
};

// The commit whose serialised form the folder is: when the folder is the "exploded" folder of a
// repository whose serialised form has no uncommitted change (also when the rows are in git
// only), its HEAD; empty otherwise.
std::string committedHead(const QString& exploded)
{
    const QFileInfo info(exploded);
    const QString workTree = info.absolutePath();
    if (info.fileName() != QLatin1String(ExplodedLayout::Folder()) ||
        !QFileInfo(workTree + "/.git").isDir()) {
        return {};
    }
    // Both at once: each is mostly git's start.
    std::future<GitResult> headRun = std::async(std::launch::async | std::launch::deferred, [workTree] {
        return GitProcess::Run(workTree,
                               {QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                                QStringLiteral("HEAD^{commit}")},
                               {}, {}, true);
    });
    const GitResult status = GitProcess::Run(workTree,
                                             {QStringLiteral("status"), QStringLiteral("--porcelain"),
                                              QStringLiteral("--untracked-files=all"), QStringLiteral("--"),
                                              QString::fromLatin1(ExplodedLayout::Folder())},
                                             {}, {}, true);
    const GitResult head = headRun.get();
    if (!status.Ok() || !status.out.trimmed().isEmpty() || !head.Ok()) {
        return {};
    }
    return head.out.trimmed().toStdString();
}

// Writes the database of the files at target (head: the commit they are, or empty); false with
// the reason.
bool build(const QString& target, SerialFiles& files, Contents& read, const std::string& head,
           std::string& error)
{
    const QString partial = target + QStringLiteral(".") +
                            QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".partial");
    auto removePartial = [&partial] {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            QFile::remove(partial + QLatin1String(suffix));
        }
    };
    bool ok = false;
    {
        SqliteDb db;
        ok = db.Open(partial.toStdString(), true, true);
        error = db.Error();
        // Nothing is lost on a crash here: the file is new and only renamed once complete.
        ok = ok && db.Exec("PRAGMA journal_mode=MEMORY") && db.Exec("PRAGMA synchronous=OFF") &&
             db.Exec("BEGIN");
        Builder builder(db);
        ok = ok && builder.Run(files, read, error);
        if (ok) {
            // With the commit, its layouts when they are the files': the first commit of the
            // database then reads no layout of the repository's.
            ok = (head.empty() || (ChangeJournal::SetState(db, "head", head) &&
                                   (builder.LayoutDigest().empty() ||
                                    ChangeJournal::SetState(db, "layouts", builder.LayoutDigest())))) &&
                 db.Exec("COMMIT") && db.Exec("PRAGMA journal_mode=WAL");
            if (!ok) {
                error = db.Error();
            }
        }
    }
    if (!ok) {
        removePartial();
        return false;
    }
    if (QFileInfo::exists(target) || !QFile::rename(partial, target)) {
        removePartial();
        error = "the finished database cannot be moved to the target";
        return false;
    }
    removePartial();
    return true;
}

// Logs why a database could not be rebuilt; false.
bool failed(const std::wstring& databasePath, const std::wstring& source, const std::string& why)
{
    KVO_LOG_ERROR(logsrc::DeserializeDatabase, L"Cannot rebuild the model database " + databasePath +
                                                   L" from " + source + L": " + U2W(why));
    return false;
}

} // namespace

bool DeserializeDatabase(const std::wstring& databasePath, const std::wstring& explodedPath)
{
    const QString target = toQ(databasePath);
    const QString exploded = QDir::cleanPath(toQ(explodedPath));
    if (target.isEmpty() || QFileInfo::exists(target)) {
        return failed(databasePath, explodedPath, "a file exists at the target");
    }
    // The rows of a repository's HEAD come from git's objects (its work tree does not hold them);
    // any other folder is read as it lies on disk.
    const std::string head = committedHead(exploded);
    SerialFiles files;
    std::string error;
    std::unique_ptr<Contents> read = std::make_unique<DiskContents>();
    if (!head.empty()) {
        if (!filesInCommit(QFileInfo(exploded).absolutePath(), QString::fromStdString(head), files, error)) {
            return failed(databasePath, explodedPath, error);
        }
        read = std::make_unique<GitContents>(QFileInfo(exploded).absolutePath());
    } else if (!QFileInfo(exploded).isDir()) {
        return failed(databasePath, explodedPath, "there is no serialised database");
    } else if (!filesOnDisk(exploded, files, error)) {
        return failed(databasePath, explodedPath, error);
    }
    return build(target, files, *read, head, error) || failed(databasePath, explodedPath, error);
}

bool DeserializeCommit(const std::wstring& databasePath, const std::wstring& workTree,
                       const std::string& commit)
{
    const QString target = toQ(databasePath);
    const std::wstring source = workTree + L" at " + U2W(commit);
    if (target.isEmpty() || QFileInfo::exists(target)) {
        return failed(databasePath, source, "a file exists at the target");
    }
    // A full object id: nothing else (an option, a revision of git's syntax) reaches git's command line.
    if (!gittext::IsObjectId(QString::fromStdString(commit))) {
        return failed(databasePath, source, "not a commit id");
    }
    SerialFiles files;
    std::string error;
    GitContents read(toQ(workTree));
    return (filesInCommit(toQ(workTree), QString::fromStdString(commit), files, error) &&
            build(target, files, read, commit, error)) ||
           failed(databasePath, source, error);
}

} // namespace kvo
