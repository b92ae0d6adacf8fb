#include "YMR_Git/DatabaseExploder.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kvo {

namespace {

const char* const kDatabaseExploderSource = "YMR_Git\\DatabaseExploder";

// The columns of a table in line order (sorted by name) and where its key columns are among them.
struct TableColumns
{
    std::vector<std::string> names;
    std::vector<int> key;
    std::string select;

    explicit TableColumns(const TableLayout& layout)
    {
        for (const ColumnLayout& c : layout.columns) {
            names.push_back(c.name);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& k : layout.KeyColumns()) {
            key.push_back(static_cast<int>(std::find(names.begin(), names.end(), k) - names.begin()));
        }
        select = "SELECT ";
        for (size_t i = 0; i < names.size(); ++i) {
            select += (i ? ", " : "") + SqliteDb::Quote(names[i]);
        }
        select += " FROM " + SqliteDb::Quote(layout.name);
    }

    std::string where(const TableLayout& layout) const
    {
        std::string w;
        for (size_t i = 0; i < key.size(); ++i) {
            w += (i ? " AND " : " WHERE ") + SqliteDb::Quote(names[static_cast<size_t>(key[i])]) + " = ?";
        }
        return w;
    }
};

} // namespace

struct DatabaseExploder::Impl
{
    QString workTree;
    std::string root; // "<work tree>/"
    SqliteDb& db;
    std::unordered_set<std::string> madeDirs;
    QStringList changed;
    QString error;
    // Tracked files of the serialised form by table folder ("exploded/<table>").
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> index;
    bool indexRead = false;

    Impl(const QString& tree, SqliteDb& database)
        : workTree(tree), root(tree.toStdString() + "/"), db(database)
    {
    }

    bool failWith(const QString& why)
    {
        error = why;
        return false;
    }

    bool makeDirs(const std::string& relative)
    {
        const size_t slash = relative.rfind('/');
        const std::string dir = relative.substr(0, slash);
        if (madeDirs.count(dir)) {
            return true;
        }
        if (!QDir().mkpath(QString::fromStdString(root + dir))) {
            return false;
        }
        madeDirs.insert(dir);
        return true;
    }

    // relative is below the work tree ("exploded/...").
    bool writeFile(const std::string& relative, const std::string& content)
    {
        if (!makeDirs(relative)) {
            return failWith(
                QStringLiteral("Cannot make the folder of %1").arg(QString::fromStdString(relative)));
        }
        const std::string path = root + relative;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return failWith(QStringLiteral("Cannot write %1").arg(QString::fromStdString(path)));
        }
        const char* data = content.data();
        size_t left = content.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n <= 0) {
                ::close(fd);
                return failWith(QStringLiteral("Cannot write %1").arg(QString::fromStdString(path)));
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
        ::close(fd);
        changed << QString::fromStdString(relative);
        return true;
    }

    void removeFile(const std::string& relative)
    {
        const std::string path = root + relative;
        if (::unlink(path.c_str()) != 0) {
            return;
        }
        changed << QString::fromStdString(relative);
        // Empty shard and table folders go too (a fresh clone would not have them).
        std::string dir = relative;
        for (int level = 0; level < 3; ++level) {
            dir = dir.substr(0, dir.rfind('/'));
            if (dir.find('/') == std::string::npos || ::rmdir((root + dir).c_str()) != 0) {
                break;
            }
            madeDirs.erase(dir);
        }
    }

    // Object ids of the tracked files below a table folder (relative path -> id). The index of the
    // whole serialised form is read once: one git run per table would cost more than the rows.
    bool indexedFiles(const std::string& folder, std::unordered_map<std::string, std::string>& files)
    {
        if (!indexRead) {
            const GitResult r =
                GitProcess::Run(workTree, {QStringLiteral("ls-files"), QStringLiteral("-s"),
                                           QStringLiteral("-z"), QStringLiteral("--"),
                                           QString::fromLatin1(ExplodedLayout::Folder()) + QLatin1Char('/')});
            if (!r.Ok()) {
                return failWith(r.ErrorText());
            }
            // "<mode> <id> <stage>\t<path>\0"
            for (const QByteArray& entry : r.out.split('\0')) {
                const int tab = entry.indexOf('\t');
                if (tab <= 48) {
                    continue;
                }
                const std::string path = entry.mid(tab + 1).toStdString();
                const size_t slash = path.find('/', std::strlen(ExplodedLayout::Folder()) + 1);
                index[path.substr(0, slash)][path] = entry.mid(7, 40).toStdString();
            }
            indexRead = true;
        }
        auto it = index.find(folder);
        if (it != index.end()) {
            files = it->second;
        }
        return true;
    }

    static std::string lineOf(SqliteStmt& stmt, const TableColumns& cols, RowLineWriter& writer)
    {
        writer.Begin();
        for (size_t i = 0; i < cols.names.size(); ++i) {
            const int c = static_cast<int>(i);
            switch (sqlite3_column_type(stmt.get(), c)) {
            case SQLITE_INTEGER:
                writer.Int(cols.names[i], sqlite3_column_int64(stmt.get(), c));
                break;
            case SQLITE_FLOAT:
                writer.Real(cols.names[i], sqlite3_column_double(stmt.get(), c));
                break;
            case SQLITE_TEXT:
                writer.Text(cols.names[i], reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c)),
                            static_cast<size_t>(sqlite3_column_bytes(stmt.get(), c)));
                break;
            case SQLITE_BLOB:
                writer.Blob(cols.names[i], sqlite3_column_blob(stmt.get(), c),
                            static_cast<size_t>(sqlite3_column_bytes(stmt.get(), c)));
                break;
            default:
                break;
            }
        }
        std::string line = writer.End();
        line += '\n';
        return line;
    }

    static std::vector<StoredValue> keyOf(SqliteStmt& stmt, const TableColumns& cols)
    {
        std::vector<StoredValue> key;
        for (const int k : cols.key) {
            key.push_back(stmt.Column(k));
        }
        return key;
    }

    // Every row of the table against the files that git tracks for it.
    bool writeTable(const TableLayout& layout, const std::string& folder, bool rows)
    {
        std::unordered_map<std::string, std::string> tracked;
        if (!indexedFiles(folder, tracked)) {
            return false;
        }
        tracked.erase(folder + "/" + ExplodedLayout::LayoutFile());
        if (rows) {
            const TableColumns cols(layout);
            SqliteStmt stmt = db.Prepare(cols.select);
            if (!stmt) {
                return failWith(
                    QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
            }
            RowLineWriter writer;
            const std::string tableFolder = ExplodedLayout::Encode(layout.name);
            int rc;
            while ((rc = stmt.Step()) == SQLITE_ROW) {
                const std::string line = lineOf(stmt, cols, writer);
                const std::string path =
                    std::string(ExplodedLayout::Folder()) + "/" +
                    ExplodedLayout::RowPathInFolder(tableFolder, ChangeJournal::KeyText(keyOf(stmt, cols)));
                auto it = tracked.find(path);
                const bool same = it != tracked.end() && it->second == ExplodedLayout::BlobId(line);
                if (it != tracked.end()) {
                    tracked.erase(it);
                }
                if (!same && !writeFile(path, line)) {
                    return false;
                }
            }
            if (rc != SQLITE_DONE) {
                return failWith(
                    QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
            }
        }
        for (const auto& [path, id] : tracked) {
            removeFile(path);
        }
        return true;
    }

    // The rows that the journal names.
    bool writeRows(const TableLayout& layout, const std::vector<std::string>& keys)
    {
        const TableColumns cols(layout);
        SqliteStmt stmt = db.Prepare(cols.select + cols.where(layout));
        if (!stmt) {
            return failWith(
                QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
        }
        RowLineWriter writer;
        const std::string tableFolder = ExplodedLayout::Encode(layout.name);
        for (const std::string& key : keys) {
            std::vector<StoredValue> values;
            if (!ChangeJournal::ParseKey(key, values) || values.size() != cols.key.size()) {
                KVO_LOG_WARN(kDatabaseExploderSource,
                             "A change of " + layout.name +
                                 " has an unreadable key; the table is compared whole");
                return writeTable(layout, std::string(ExplodedLayout::Folder()) + "/" + tableFolder, true);
            }
            // A row without a key was never written; it gets one before this runs.
            if (std::any_of(values.begin(), values.end(),
                            [](const StoredValue& v) { return v.kind == StoredValue::Kind::Null; })) {
                continue;
            }
            stmt.Reset();
            for (size_t i = 0; i < values.size(); ++i) {
                stmt.Bind(static_cast<int>(i) + 1, values[i]);
            }
            const std::string path =
                std::string(ExplodedLayout::Folder()) + "/" +
                ExplodedLayout::RowPathInFolder(tableFolder, ChangeJournal::KeyText(values));
            const int rc = stmt.Step();
            if (rc == SQLITE_ROW) {
                if (!writeFile(path, lineOf(stmt, cols, writer))) {
                    return false;
                }
            } else if (rc == SQLITE_DONE) {
                removeFile(path);
            } else {
                return failWith(
                    QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
            }
        }
        return true;
    }
};

DatabaseExploder::DatabaseExploder(const QString& workTree, SqliteDb& db, std::set<std::string> localTables)
    : m_workTree(workTree), m_db(db), m_localTables(std::move(localTables))
{
}

bool DatabaseExploder::Write(bool full, Result& result, QString& error)
{
    Impl impl(m_workTree, m_db);
    std::string why;
    auto failSql = [&](const std::string& text) {
        m_db.Exec("ROLLBACK");
        error = QString::fromStdString(text);
        return false;
    };

    // Watch every table and give every row a key, in one write transaction.
    if (!m_db.Exec("BEGIN IMMEDIATE")) {
        return failSql("The model database is busy: " + m_db.Error());
    }
    if (!ChangeJournal::Prepare(m_db, &why)) {
        return failSql(why);
    }
    std::vector<std::string> names;
    {
        SqliteStmt list = m_db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (list && list.Step() == SQLITE_ROW) {
            if (!ChangeJournal::IsOwnTable(list.Text(0))) {
                names.push_back(list.Text(0));
            }
        }
    }
    std::map<std::string, TableLayout> layouts;
    std::set<std::string> wholeTables;
    for (const std::string& name : names) {
        TableLayout& layout = layouts[name];
        if (!TableLayout::Read(m_db, name, layout, &why)) {
            return failSql(why);
        }
        if (m_localTables.count(name)) {
            layout.versionedRows = false;
            continue;
        }
        const std::vector<std::string> key = layout.KeyColumns();
        if (key.empty()) {
            KVO_LOG_WARN(kDatabaseExploderSource,
                         "The table " + name + " has neither a GUID nor a primary key; its rows stay local");
            layout.versionedRows = false;
            continue;
        }
        bool added = false;
        if (!ChangeJournal::EnsureTriggers(m_db, layout, added, &why)) {
            return failSql(why);
        }
        if (added) {
            wholeTables.insert(name);
        }
        if (key == std::vector<std::string>{"GUID"}) {
            std::vector<int64_t> rowids;
            SqliteStmt missing = m_db.Prepare("SELECT rowid FROM " + SqliteDb::Quote(name) +
                                              " WHERE \"GUID\" IS NULL OR \"GUID\" = ''");
            while (missing && missing.Step() == SQLITE_ROW) {
                rowids.push_back(missing.Int(0));
            }
            SqliteStmt assign =
                m_db.Prepare("UPDATE " + SqliteDb::Quote(name) + " SET \"GUID\" = ? WHERE rowid = ?");
            for (const int64_t rowid : rowids) {
                assign.Reset();
                assign.BindText(1, W2U(StringUtils::CreateGUID()));
                assign.BindInt(2, rowid);
                if (assign.Step() != SQLITE_DONE) {
                    return failSql("Cannot give the rows of " + name + " a GUID: " + m_db.Error());
                }
            }
        }
    }
    if (!m_db.Exec("COMMIT")) {
        return failSql("Cannot prepare the model database: " + m_db.Error());
    }

    // Read everything from one snapshot.
    if (!m_db.Exec("BEGIN")) {
        return failSql(m_db.Error());
    }
    std::vector<ChangeJournal::Entry> entries;
    if (!ChangeJournal::Read(m_db, entries, result.journalSeq, &why)) {
        return failSql(why);
    }
    std::map<std::string, std::vector<std::string>> keysByTable;
    for (const ChangeJournal::Entry& e : entries) {
        keysByTable[e.table].push_back(e.key);
    }

    const std::string root = ExplodedLayout::Folder();
    std::set<std::string> folders;
    for (const auto& [name, layout] : layouts) {
        const std::string folder = root + "/" + ExplodedLayout::Encode(name);
        folders.insert(ExplodedLayout::Encode(name));
        const std::string layoutPath = folder + "/" + ExplodedLayout::LayoutFile();
        QFile old(m_workTree + "/" + QString::fromStdString(layoutPath));
        const std::string oldText =
            old.open(QIODevice::ReadOnly) ? old.readAll().toStdString() : std::string();
        const std::string text = layout.ToJson();
        const bool layoutChanged = oldText != text;
        if (layoutChanged && !impl.writeFile(layoutPath, text)) {
            error = impl.error;
            m_db.Exec("ROLLBACK");
            return false;
        }
        bool ok = true;
        if (!layout.versionedRows) {
            // Rows that were versioned before go away with the change.
            ok = !layoutChanged || impl.writeTable(layout, folder, false);
        } else if (full || layoutChanged || wholeTables.count(name)) {
            ok = impl.writeTable(layout, folder, true);
        } else if (keysByTable.count(name)) {
            ok = impl.writeRows(layout, keysByTable[name]);
        }
        if (!ok) {
            error = impl.error;
            m_db.Exec("ROLLBACK");
            return false;
        }
    }
    m_db.Exec("COMMIT");

    // Tables that are gone.
    const QDir exploded(m_workTree + "/" + QString::fromLatin1(root.c_str()));
    for (const QString& entry : exploded.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::string table;
        if (!ExplodedLayout::Decode(entry.toStdString(), table) || folders.count(entry.toStdString())) {
            continue;
        }
        std::unordered_map<std::string, std::string> tracked;
        if (!impl.indexedFiles(root + "/" + entry.toStdString(), tracked)) {
            error = impl.error;
            return false;
        }
        for (const auto& [path, id] : tracked) {
            impl.removeFile(path);
        }
    }
    result.changed = impl.changed;
    return true;
}

} // namespace kvo
