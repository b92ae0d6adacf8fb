#include "YMR_Git/DeserializeDatabase.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"
#include "YMR_Git/TableRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace kvo {

namespace {

const char* const kDeserializeDatabaseSource = "YMR_Git\\DeserializeDatabase";

std::vector<std::string> sortedEntries(const QString& folder, QDir::Filters filters)
{
    std::vector<std::string> names;
    for (const QString& n :
         QDir(folder).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)) {
        names.push_back(n.toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool readFile(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

class Builder
{
public:
    Builder(const QString& exploded, SqliteDb& db) : m_exploded(exploded), m_db(db) {}

    bool Run(std::string& error)
    {
        std::map<std::string, TableLayout> layouts;
        for (const std::string& folder : sortedEntries(m_exploded, QDir::Dirs)) {
            std::string name;
            if (!ExplodedLayout::Decode(folder, name)) {
                error = "the folder " + folder + " names no table";
                return false;
            }
            std::string text;
            if (!readFile((m_exploded + "/").toStdString() + folder + "/" + ExplodedLayout::LayoutFile(),
                          text)) {
                error = "the table " + name + " has no layout file";
                return false;
            }
            TableLayout& layout = layouts[folder];
            if (!TableLayout::FromJson(text, layout, &error)) {
                return false;
            }
            if (layout.name != name || ChangeJournal::IsOwnTable(name)) {
                error = "the layout file in " + folder + " names another table";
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
            if (!rows(folder, layout, error)) {
                return false;
            }
        }
        if (!ChangeJournal::Prepare(m_db, &error)) {
            return false;
        }
        for (const auto& [folder, layout] : layouts) {
            bool added = false;
            if (layout.versionedRows && !ChangeJournal::EnsureTriggers(m_db, layout, added, &error)) {
                return false;
            }
        }
        return true;
    }

private:
    bool rows(const std::string& folder, const TableLayout& layout, std::string& error)
    {
        const std::string base = (m_exploded + "/").toStdString() + folder;
        TableRows rows(m_db, layout);
        std::vector<std::vector<StoredValue>> idTaken;
        bool prepared = false;
        for (const std::string& entry : sortedEntries(QString::fromStdString(base), QDir::AllEntries)) {
            if (entry == ExplodedLayout::LayoutFile()) {
                continue;
            }
            if (!layout.versionedRows || !isHex(entry, 2)) {
                error = "unexpected entry " + folder + "/" + entry;
                return false;
            }
            for (const std::string& sub :
                 sortedEntries(QString::fromStdString(base + "/" + entry), QDir::AllEntries)) {
                if (!isHex(sub, 1)) {
                    error = "unexpected entry " + folder + "/" + entry + "/" + sub;
                    return false;
                }
                const std::string shard = entry + "/" + sub;
                for (const std::string& file :
                     sortedEntries(QString::fromStdString(base + "/" + shard), QDir::AllEntries)) {
                    if (!prepared && !(prepared = rows.Prepare(&error))) {
                        return false;
                    }
                    if (!row(rows, folder, shard + "/" + file, idTaken, error)) {
                        return false;
                    }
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

    bool row(TableRows& rows, const std::string& folder, const std::string& relative,
             std::vector<std::vector<StoredValue>>& idTaken, std::string& error)
    {
        const std::string where = folder + "/" + relative;
        std::string content;
        if (!readFile((m_exploded + "/").toStdString() + where, content)) {
            error = "cannot read " + where;
            return false;
        }
        if (content.empty() || content.back() != '\n' || content.find('\n') != content.size() - 1) {
            error = where + " is not one row line";
            return false;
        }
        content.pop_back();
        RowLine::Columns line;
        std::vector<StoredValue> values;
        if (!RowLine::Parse(content, line, &error) || !rows.Values(line, values, &error)) {
            error = where + ": " + error;
            return false;
        }
        const std::vector<StoredValue> key = rows.Key(values);
        if (std::any_of(key.begin(), key.end(),
                        [](const StoredValue& v) { return v.kind == StoredValue::Kind::Null; }) ||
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

    QString m_exploded;
    SqliteDb& m_db;
};

// The commit that the folder holds, when it is the serialised form of a repository's HEAD with
// nothing changed in the work tree; empty otherwise.
std::string committedHead(const QString& exploded)
{
    const QFileInfo info(exploded);
    const QString workTree = info.absolutePath();
    if (info.fileName() != QLatin1String(ExplodedLayout::Folder()) ||
        !QFileInfo(workTree + "/.git").isDir()) {
        return {};
    }
    const GitResult status = GitProcess::Run(workTree,
                                             {QStringLiteral("status"), QStringLiteral("--porcelain"),
                                              QStringLiteral("--untracked-files=all"), QStringLiteral("--"),
                                              QString::fromLatin1(ExplodedLayout::Folder())},
                                             {}, {}, true);
    const GitResult head = GitProcess::Run(workTree,
                                           {QStringLiteral("rev-parse"), QStringLiteral("-q"),
                                            QStringLiteral("--verify"), QStringLiteral("HEAD^{commit}")},
                                           {}, {}, true);
    if (!status.Ok() || !status.out.trimmed().isEmpty() || !head.Ok()) {
        return {};
    }
    return head.out.trimmed().toStdString();
}

} // namespace

bool DeserializeDatabase(const std::wstring& databasePath, const std::wstring& explodedPath)
{
    const QString target = toQ(databasePath);
    const QString exploded = QDir::cleanPath(toQ(explodedPath));
    auto failWith = [&](const std::string& why) {
        KVO_LOG_ERROR(kDeserializeDatabaseSource, L"Cannot rebuild the model database " + databasePath +
                                                      L" from " + explodedPath + L": " + U2W(why));
        return false;
    };
    if (target.isEmpty() || QFileInfo::exists(target)) {
        return failWith("a file exists at the target");
    }
    if (!QFileInfo(exploded).isDir()) {
        return failWith("there is no serialised database");
    }
    const QString partial = target + QStringLiteral(".") +
                            QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".partial");
    auto removePartial = [&partial] {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            QFile::remove(partial + QLatin1String(suffix));
        }
    };
    std::string error;
    bool ok = false;
    {
        SqliteDb db;
        ok = db.Open(partial.toStdString(), true, true);
        error = db.Error();
        // Nothing is lost on a crash here: the file is new and only renamed once complete.
        ok = ok && db.Exec("PRAGMA journal_mode=MEMORY") && db.Exec("PRAGMA synchronous=OFF") &&
             db.Exec("BEGIN");
        if (ok) {
            Builder builder(exploded, db);
            ok = builder.Run(error);
        }
        if (ok) {
            const std::string head = committedHead(exploded);
            ok = (head.empty() || ChangeJournal::SetState(db, "head", head)) && db.Exec("COMMIT") &&
                 db.Exec("PRAGMA journal_mode=WAL");
            if (!ok) {
                error = db.Error();
            }
        }
    }
    if (!ok) {
        removePartial();
        return failWith(error);
    }
    if (QFileInfo::exists(target) || !QFile::rename(partial, target)) {
        removePartial();
        return failWith("the finished database cannot be moved to the target");
    }
    removePartial();
    return true;
}

} // namespace kvo
