#include "YMR_Git/DatabaseExploder.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/ChangeJournal.h"
#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/LogSources.h"
#include "YMR_Git/PackWriter.h"
#include "YMR_Git/RowLine.h"
#include "YMR_Git/SqliteDb.h"
#include "YMR_Git/TableLayout.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace kvo {

namespace {

bool holdsNull(const std::vector<StoredValue>& key)
{
    return std::any_of(key.begin(), key.end(),
                       [](const StoredValue& v) { return v.kind == StoredValue::Kind::Null; });
}

// Sets out to the line and its line break in one allocation: a copy of the line grown by one
// byte would be made twice.
void setRowLine(const std::string& line, std::string& out)
{
    out.clear();
    out.reserve(line.size() + 1);
    out += line;
    out += '\n';
}

// The digest under which a key's row id is kept (Schema::rowIds). Two keys of one digest are told
// apart by the row itself.
uint64_t rowKeyDigest(const std::string& keyText)
{
    return std::hash<std::string>()(keyText);
}

using RowIds = std::vector<std::pair<uint64_t, int64_t>>;

// The row id kept for a key's digest, or 0 (no row has id 0 unless given it; such a row is read by
// its key).
int64_t keptRowId(const RowIds& ids, uint64_t digest)
{
    const auto it = std::lower_bound(ids.begin(), ids.end(), std::make_pair(digest, INT64_MIN));
    return it != ids.end() && it->first == digest ? it->second : 0;
}

// The columns of a table in line order (sorted by name) and where its key columns are among them.
// A key may hold NULL (a primary key other than the row id may) and then name several rows: the
// oldest of them (lowest row id) is the one written, as the applier (TableRows) takes it.
struct TableColumns
{
    std::vector<std::string> names;
    std::vector<int> key;
    std::string select;
    std::string rowId;
    // select with the row id as its last column (empty for a table without row ids).
    std::string selectRowId;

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
        rowId = layout.RowIdName();
        if (!rowId.empty()) {
            selectRowId = select + ", " + rowId + " FROM " + SqliteDb::Quote(layout.name);
        }
        select += " FROM " + SqliteDb::Quote(layout.name);
    }

    // The row of one key; with nullKey, the rows of a key that holds NULL (= never matches it),
    // oldest first.
    std::string where(bool nullKey) const
    {
        std::string w;
        for (size_t i = 0; i < key.size(); ++i) {
            w += (i ? " AND " : " WHERE ") + SqliteDb::Quote(names[static_cast<size_t>(key[i])]) +
                 (nullKey ? " IS ?" : " = ?");
        }
        return nullKey ? w + order() : w;
    }
    // Row id order costs nothing: it is the order of a table's scan and of equal keys in an index.
    std::string order() const { return rowId.empty() ? std::string() : " ORDER BY " + rowId; }
};

// The values of a table's rows, copied out of SQLite into large buffers so that other threads can
// make the rows' lines: per column a type byte, then 8 bytes of number or a 4-byte size and bytes.
// A buffer is never grown (that would copy it): a row that does not fit starts the next one.
class RowValues
{
public:
    // buffer: the size of each buffer (a row larger than it gets one of its own).
    explicit RowValues(size_t columns, size_t buffer = kBuffer) : m_columns(columns), m_bufferSize(buffer) {}

    size_t count() const { return m_starts.size(); }

    void add(SqliteStmt& stmt)
    {
        m_row.clear();
        for (size_t i = 0; i < m_columns; ++i) {
            const int c = static_cast<int>(i);
            const int type = sqlite3_column_type(stmt.get(), c);
            m_row += static_cast<char>(type);
            if (type == SQLITE_INTEGER) {
                const int64_t v = sqlite3_column_int64(stmt.get(), c);
                m_row.append(reinterpret_cast<const char*>(&v), sizeof v);
            } else if (type == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(stmt.get(), c);
                m_row.append(reinterpret_cast<const char*>(&v), sizeof v);
            } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                const void* bytes = type == SQLITE_TEXT
                                        ? static_cast<const void*>(sqlite3_column_text(stmt.get(), c))
                                        : sqlite3_column_blob(stmt.get(), c);
                const auto size = static_cast<uint32_t>(sqlite3_column_bytes(stmt.get(), c));
                m_row.append(reinterpret_cast<const char*>(&size), sizeof size);
                if (size) {
                    m_row.append(static_cast<const char*>(bytes), size);
                }
            }
        }
        if (m_buffers.empty() || m_buffers.back().capacity() - m_buffers.back().size() < m_row.size()) {
            m_buffers.emplace_back();
            m_buffers.back().reserve(std::max(m_bufferSize, m_row.size()));
        }
        std::string& buffer = m_buffers.back();
        m_starts.push_back({m_buffers.size() - 1, buffer.size()});
        buffer += m_row;
    }

    // Row i's line (with its line break) and its key values.
    void line(size_t row, const TableColumns& cols, RowLineWriter& writer, std::vector<StoredValue>& key,
              std::string& out) const
    {
        const char* p = m_buffers[m_starts[row].first].data() + m_starts[row].second;
        writer.Begin();
        std::vector<const char*> starts(m_columns);
        for (size_t i = 0; i < m_columns; ++i) {
            starts[i] = p;
            const int type = *p++;
            if (type == SQLITE_INTEGER) {
                int64_t v;
                std::memcpy(&v, p, sizeof v);
                p += sizeof v;
                writer.Int(cols.names[i], v);
            } else if (type == SQLITE_FLOAT) {
                double v;
                std::memcpy(&v, p, sizeof v);
                p += sizeof v;
                writer.Real(cols.names[i], v);
            } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                uint32_t size;
                std::memcpy(&size, p, sizeof size);
                p += sizeof size;
                if (type == SQLITE_TEXT) {
                    writer.Text(cols.names[i], p, size);
                } else {
                    writer.Blob(cols.names[i], p, size);
                }
                p += size;
            }
        }
        setRowLine(writer.End(), out);
        for (size_t k = 0; k < cols.key.size(); ++k) {
            key[k] = value(starts[static_cast<size_t>(cols.key[k])]);
        }
    }

private:
    static StoredValue value(const char* p)
    {
        StoredValue v;
        const int type = *p++;
        if (type == SQLITE_INTEGER) {
            v.kind = StoredValue::Kind::Int;
            std::memcpy(&v.i, p, sizeof v.i);
        } else if (type == SQLITE_FLOAT) {
            v.kind = StoredValue::Kind::Real;
            std::memcpy(&v.r, p, sizeof v.r);
        } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            v.kind = type == SQLITE_TEXT ? StoredValue::Kind::Text : StoredValue::Kind::Blob;
            uint32_t size;
            std::memcpy(&size, p, sizeof size);
            v.bytes.assign(p + sizeof size, size);
        }
        return v;
    }

    static constexpr size_t kBuffer = 8 * 1024 * 1024;
    size_t m_columns;
    size_t m_bufferSize;
    std::vector<std::string> m_buffers;
    // The row being copied.
    std::string m_row;
    // Buffer and offset of each row.
    std::vector<std::pair<size_t, size_t>> m_starts;
};

// Makes the files of rows that the calling thread reads one by one (a commit's changed rows): the
// row's line, its path and the line's object name. The calling thread's connection is the only
// one that can read them, and its page reads take most of that time, so with enough rows the
// rest is done by a thread of its own on copies of the rows, batch by batch, while the next rows
// are read.
class RowFiles
{
public:
    RowFiles(const TableColumns& cols, std::string tableFolder, bool threaded)
        : m_cols(cols), m_tableFolder(std::move(tableFolder)), m_threaded(threaded)
    {
    }
    ~RowFiles() { stop(); }
    RowFiles(const RowFiles&) = delete;
    RowFiles& operator=(const RowFiles&) = delete;

    // Copies the current row of stmt (its first columns, in line order), the row of keyText.
    void add(SqliteStmt& stmt, std::string keyText)
    {
        if (!m_filling) {
            m_filling = std::make_unique<Batch>(m_cols.names.size());
        }
        m_filling->values.add(stmt);
        m_filling->keys.push_back(std::move(keyText));
        if (m_filling->keys.size() >= kBatch) {
            hand();
        }
    }

    // Gives each row's path, line and object name, in the order added, once all are made.
    template <class Each> void take(Each each)
    {
        hand();
        stop();
        for (std::unique_ptr<Batch>& batch : m_done) {
            for (size_t i = 0; i < batch->keys.size(); ++i) {
                each(std::move(batch->paths[i]), std::move(batch->lines[i]), std::move(batch->ids[i]));
            }
        }
        m_done.clear();
    }

private:
    static constexpr size_t kBatch = 64;

    struct Batch
    {
        explicit Batch(size_t columns) : values(columns, 64 * 1024) {}
        RowValues values;
        std::vector<std::string> keys;
        std::vector<std::string> paths;
        std::vector<std::string> lines;
        std::vector<std::string> ids;
    };

    void make(Batch& batch) const
    {
        RowLineWriter writer;
        std::vector<StoredValue> key(m_cols.key.size());
        const size_t count = batch.keys.size();
        batch.paths.resize(count);
        batch.lines.resize(count);
        batch.ids.resize(count);
        for (size_t i = 0; i < count; ++i) {
            batch.values.line(i, m_cols, writer, key, batch.lines[i]);
            batch.paths[i] = std::string(ExplodedLayout::Folder()) + "/" +
                             ExplodedLayout::RowPathInFolder(m_tableFolder, batch.keys[i]);
            batch.ids[i] = PackWriter::Name(PackWriter::Type::Blob, batch.lines[i]);
        }
    }

    // The batch being filled goes to the thread (or is made here without one).
    void hand()
    {
        if (!m_filling) {
            return;
        }
        std::unique_ptr<Batch> batch = std::move(m_filling);
        if (!m_threaded) {
            make(*batch);
            m_done.push_back(std::move(batch));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(batch.get());
            m_done.push_back(std::move(batch));
        }
        m_wake.notify_one();
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to spare: the batches are made here.
                m_threaded = false;
                std::lock_guard<std::mutex> lock(m_mutex);
                for (Batch* queued : m_queue) {
                    make(*queued);
                }
                m_queue.clear();
            }
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            Batch* batch = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            make(*batch);
            lock.lock();
        }
    }

    // Lets the thread make what was handed to it, then ends it.
    void stop()
    {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    const TableColumns& m_cols;
    const std::string m_tableFolder;
    bool m_threaded;
    std::unique_ptr<Batch> m_filling;
    // Every batch handed over, in order; the thread makes those in m_queue.
    std::vector<std::unique_ptr<Batch>> m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Batch*> m_queue;
    bool m_closing = false;
    std::thread m_thread;
};

// Below this many changed rows of a table their files are made by the reading thread: a thread
// costs about as much to start as a few dozen rows take.
const size_t kThreadedRows = 128;

} // namespace

struct DatabaseExploder::Impl
{
    QString workTree;
    QString head;
    SqliteDb& db;
    // In the order written; a later change of a path replaces an earlier one (take()).
    std::vector<Change> changes;
    QString error;
    // Committed files of the serialised form by table folder ("exploded/<table>").
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> committed;
    bool committedRead = false;
    // Object ids of the committed layout files by path.
    std::unordered_map<std::string, std::string> layoutIds;
    // Where the rows were seen (null: not kept).
    DatabaseExploder::Schema* known = nullptr;

    Impl(const QString& tree, const QString& commit, SqliteDb& database)
        : workTree(tree), head(commit), db(database)
    {
    }

    bool failWith(const QString& why)
    {
        error = why;
        return false;
    }

    // relative is below the repository root ("exploded/...").
    void writeFile(std::string relative, std::string content)
    {
        changes.push_back({std::move(relative), std::move(content), false, std::string()});
    }

    // A removal of a file that is not committed changes nothing.
    void removeFile(std::string relative)
    {
        changes.push_back({std::move(relative), std::string(), true, std::string()});
    }

    // The changes in path order, the last one of each path.
    void take(std::vector<Change>& out)
    {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& a, const Change& b) { return a.path < b.path; });
        out.reserve(out.size() + changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            if (i + 1 == changes.size() || changes[i + 1].path != changes[i].path) {
                out.push_back(std::move(changes[i]));
            }
        }
        changes.clear();
    }

    // "<mode> <type> <id>\t<path>\0" entries of git ls-tree -z into path and id. What the
    // repository holds is read from the commit, never from the index: the index keeps the rows'
    // folder as one entry.
    template <class Each> bool listTree(const QStringList& args, const QStringList& paths, Each each)
    {
        if (head.isEmpty()) {
            return true;
        }
        const GitResult r = GitProcess::Run(
            workTree, QStringList{QStringLiteral("ls-tree"), QStringLiteral("-z")} + args +
                          QStringList{QStringLiteral("--end-of-options"), head, QStringLiteral("--")} +
                          paths);
        if (!r.Ok()) {
            return failWith(r.ErrorText());
        }
        const char* data = r.out.constData();
        const char* const endData = data + r.out.size();
        while (data < endData) {
            const char* const stop = static_cast<const char*>(std::memchr(data, '\0', endData - data));
            const char* const entryEnd = stop ? stop : endData;
            const char* const tab = static_cast<const char*>(std::memchr(data, '\t', entryEnd - data));
            if (tab && tab - data >= 40) {
                each(std::string(tab + 1, entryEnd), std::string(tab - 40, 40));
            }
            data = entryEnd + 1;
        }
        return true;
    }

    bool readLayoutIds()
    {
        const std::string root = std::string(ExplodedLayout::Folder()) + "/";
        std::vector<std::string> folders;
        if (!listTree({}, {QString::fromStdString(root)},
                      [&folders](std::string path, std::string) { folders.push_back(std::move(path)); })) {
            return false;
        }
        if (folders.empty()) {
            return true;
        }
        QStringList files;
        for (const std::string& folder : folders) {
            files << QString::fromStdString(folder + "/" + ExplodedLayout::LayoutFile());
        }
        return listTree({}, files,
                        [this](std::string path, std::string id) { layoutIds[path] = std::move(id); });
    }

    // Object ids of the committed files below a table folder (relative path -> id). The listing of
    // the whole serialised form is read once: one git run per table would cost more than the rows.
    bool committedFiles(const std::string& folder, std::unordered_map<std::string, std::string>& files)
    {
        if (!committedRead) {
            const size_t rootSize = std::strlen(ExplodedLayout::Folder()) + 1;
            if (!listTree({QStringLiteral("-r")},
                          {QString::fromLatin1(ExplodedLayout::Folder()) + QLatin1Char('/')},
                          [this, rootSize](std::string path, std::string id) {
                              const size_t slash = path.find('/', rootSize);
                              committed[path.substr(0, slash)][path] = std::move(id);
                          })) {
                return false;
            }
            committedRead = true;
        }
        auto it = committed.find(folder);
        if (it != committed.end()) {
            files = it->second;
        }
        return true;
    }

    // Every row of the table against the files that git tracks for it.
    bool writeTable(const TableLayout& layout, const std::string& folder, bool rows)
    {
        std::unordered_map<std::string, std::string> tracked;
        if (!committedFiles(folder, tracked)) {
            return false;
        }
        tracked.erase(folder + "/" + ExplodedLayout::LayoutFile());
        if (rows) {
            const TableColumns cols(layout);
            // Every row's id is kept with its key for the next commits.
            const bool keep = known && !cols.selectRowId.empty();
            SqliteStmt stmt = db.Prepare((keep ? cols.selectRowId : cols.select) + cols.order());
            if (!stmt) {
                return failWith(
                    QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
            }
            // SQLite is read on this thread into a flat copy of the values; lines, paths and ids are
            // made from the copy on every core (a whole table is the first commit's bulk).
            RowValues values(cols.names.size());
            std::vector<int64_t> rowIds;
            const int rowIdColumn = static_cast<int>(cols.names.size());
            int rc;
            while ((rc = stmt.Step()) == SQLITE_ROW) {
                values.add(stmt);
                if (keep) {
                    rowIds.push_back(stmt.Int(rowIdColumn));
                }
            }
            if (rc != SQLITE_DONE) {
                return failWith(
                    QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
            }
            const std::string tableFolder = ExplodedLayout::Encode(layout.name);
            const size_t count = values.count();
            std::vector<std::string> lines(count);
            std::vector<std::string> paths(count);
            std::vector<char> same(count, 0);
            std::vector<char> nullKey(count, 0);
            std::vector<uint64_t> digests(keep ? count : 0);
            auto work = [&](size_t begin, size_t end) {
                RowLineWriter writer;
                std::vector<StoredValue> key(cols.key.size());
                for (size_t i = begin; i < end; ++i) {
                    values.line(i, cols, writer, key, lines[i]);
                    nullKey[i] = holdsNull(key);
                    const std::string keyText = ChangeJournal::KeyText(key);
                    if (keep) {
                        digests[i] = rowKeyDigest(keyText);
                    }
                    paths[i] = std::string(ExplodedLayout::Folder()) + "/" +
                               ExplodedLayout::RowPathInFolder(tableFolder, keyText);
                    // A row's object id is only worked out where there is a committed one to compare.
                    auto it = tracked.find(paths[i]);
                    same[i] = it != tracked.end() && it->second == ExplodedLayout::BlobId(lines[i]);
                }
            };
            const size_t threads = std::max<size_t>(1, std::min(PackWriter::UsableCores(), count / 512));
            std::vector<std::thread> pool;
            for (size_t t = 1; t < threads; ++t) {
                pool.emplace_back(work, count * t / threads, count * (t + 1) / threads);
            }
            work(0, count / threads);
            for (std::thread& thread : pool) {
                thread.join();
            }
            changes.reserve(changes.size() + count);
            std::unordered_set<std::string> nullKeys;
            size_t unshared = 0;
            for (size_t i = 0; i < count; ++i) {
                if (nullKey[i] && !nullKeys.insert(paths[i]).second) {
                    ++unshared;
                    continue;
                }
                if (!tracked.empty()) {
                    tracked.erase(paths[i]);
                }
                if (!same[i]) {
                    writeFile(std::move(paths[i]), std::move(lines[i]));
                }
            }
            if (keep) {
                // A key that holds NULL may name several rows: those are read by key.
                RowIds& kept = known->rowIds[layout.name];
                kept.clear();
                kept.reserve(count);
                for (size_t i = 0; i < count; ++i) {
                    if (!nullKey[i]) {
                        kept.emplace_back(digests[i], rowIds[i]);
                    }
                }
                std::sort(kept.begin(), kept.end());
            }
            if (unshared) {
                KVO_LOG_WARN(
                    logsrc::DatabaseExploder,
                    std::to_string(unshared) + " rows of " + layout.name +
                        " stay in this copy: each has the key of an older row, a key that holds NULL");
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
        const bool guidKey = layout.KeyColumns() == std::vector<std::string>{"GUID"};
        // A row is read by the id it had where its key is known to name one row alone: a key
        // compared under another collation than the one its uniqueness holds for could name
        // several, so tables with a collation of their own are read by key.
        RowIds* kept = nullptr;
        if (known && !cols.selectRowId.empty() &&
            db.QueryText("SELECT count(*) FROM sqlite_master WHERE tbl_name = ?1 AND sql LIKE '%COLLATE%'",
                         layout.name) == "0") {
            kept = &known->rowIds[layout.name];
        }
        const std::string& select = kept ? cols.selectRowId : cols.select;
        SqliteStmt byKey = db.Prepare(select + cols.where(false));
        SqliteStmt byNullKey = db.Prepare(cols.select + cols.where(true));
        SqliteStmt byRowId = kept ? db.Prepare(select + " WHERE " + cols.rowId + " = ?") : SqliteStmt();
        if (!byKey || !byNullKey || (kept && !byRowId)) {
            return failWith(
                QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
        }
        const int rowIdColumn = static_cast<int>(cols.names.size());
        // Row ids learnt by key (0: the key names no row now).
        RowIds learnt;
        const std::string tableFolder = ExplodedLayout::Encode(layout.name);
        RowFiles files(cols, tableFolder, keys.size() >= kThreadedRows);
        const auto written = [this](std::string path, std::string line, std::string id) {
            changes.push_back({std::move(path), std::move(line), false, std::move(id)});
        };
        for (const std::string& key : keys) {
            std::vector<StoredValue> values;
            if (!ChangeJournal::ParseKey(key, values) || values.size() != cols.key.size()) {
                KVO_LOG_WARN(logsrc::DatabaseExploder,
                             "A change of " + layout.name +
                                 " has an unreadable key; the table is compared whole");
                files.take(written);
                return writeTable(layout, std::string(ExplodedLayout::Folder()) + "/" + tableFolder, true);
            }
            // A row without a GUID was never written; it gets one before this runs.
            const bool nullKey = holdsNull(values);
            if (nullKey && guidKey) {
                continue;
            }
            std::string keyText = ChangeJournal::KeyText(values);
            const uint64_t digest = kept && !nullKey ? rowKeyDigest(keyText) : 0;
            const int64_t rowId = kept && !nullKey ? keptRowId(*kept, digest) : 0;
            if (rowId != 0) {
                byRowId.Reset();
                byRowId.BindInt(1, rowId);
                const int found = byRowId.Step();
                if (found != SQLITE_ROW && found != SQLITE_DONE) {
                    return failWith(
                        QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
                }
                bool same = found == SQLITE_ROW;
                for (size_t k = 0; same && k < values.size(); ++k) {
                    same = byRowId.Column(cols.key[k]) == values[k];
                }
                if (same) {
                    files.add(byRowId, std::move(keyText));
                    continue;
                }
            }
            SqliteStmt& stmt = nullKey ? byNullKey : byKey;
            stmt.Reset();
            for (size_t i = 0; i < values.size(); ++i) {
                stmt.Bind(static_cast<int>(i) + 1, values[i]);
            }
            const int rc = stmt.Step();
            if (rc == SQLITE_ROW) {
                if (kept && !nullKey) {
                    learnt.emplace_back(digest, stmt.Int(rowIdColumn));
                }
                files.add(stmt, keyText);
                if (nullKey && stmt.Step() == SQLITE_ROW) {
                    KVO_LOG_WARN(
                        logsrc::DatabaseExploder,
                        "Rows of " + layout.name + " with the key " + keyText +
                            " stay in this copy but the oldest: a key that holds NULL names them all");
                }
            } else if (rc == SQLITE_DONE) {
                removeFile(std::string(ExplodedLayout::Folder()) + "/" +
                           ExplodedLayout::RowPathInFolder(tableFolder, keyText));
                if (rowId != 0) {
                    learnt.emplace_back(digest, 0);
                }
            } else {
                return failWith(
                    QString::fromStdString("Cannot read the table " + layout.name + ": " + db.Error()));
            }
        }
        files.take(written);
        if (kept && !learnt.empty()) {
            keepRowIds(*kept, learnt);
        }
        return true;
    }

    // Takes the row ids learnt (0: forget the digest) into kept, which stays sorted.
    static void keepRowIds(RowIds& kept, RowIds& learnt)
    {
        RowIds added;
        for (const auto& [digest, rowId] : learnt) {
            auto it = std::lower_bound(kept.begin(), kept.end(), std::make_pair(digest, INT64_MIN));
            if (it != kept.end() && it->first == digest) {
                it->second = rowId;
            } else if (rowId != 0) {
                added.emplace_back(digest, rowId);
            }
        }
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const std::pair<uint64_t, int64_t>& e) { return e.second == 0; }),
                   kept.end());
        if (!added.empty()) {
            std::sort(added.begin(), added.end());
            const auto middle = static_cast<RowIds::difference_type>(kept.size());
            kept.insert(kept.end(), added.begin(), added.end());
            std::inplace_merge(kept.begin(), kept.begin() + middle, kept.end());
        }
    }
};

DatabaseExploder::DatabaseExploder(const QString& workTree, const QString& head, SqliteDb& db,
                                   std::set<std::string> localTables, Schema* known)
    : m_workTree(workTree), m_head(head), m_db(db), m_localTables(std::move(localTables)), m_known(known)
{
}

namespace {

// Every entry of sqlite_master as it stands: the layouts and triggers are made from these alone.
bool readSchemaText(SqliteDb& db, std::string& text)
{
    text.clear();
    SqliteStmt stmt = db.Prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    if (!stmt) {
        return false;
    }
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        for (int i = 0; i < 4; ++i) {
            // NULL (an automatic index's sql) and '' differ.
            text += sqlite3_column_type(stmt.get(), i) == SQLITE_NULL ? '\1' : '\2';
            text += stmt.Text(i);
            text += '\0';
        }
    }
    return rc == SQLITE_DONE;
}

} // namespace

bool DatabaseExploder::assignGuids(const std::string& table, std::string& why)
{
    std::vector<int64_t> rowids;
    SqliteStmt missing = m_db.Prepare("SELECT rowid FROM " + SqliteDb::Quote(table) +
                                      " WHERE \"GUID\" IS NULL OR \"GUID\" = ''");
    while (missing && missing.Step() == SQLITE_ROW) {
        rowids.push_back(missing.Int(0));
    }
    if (rowids.empty()) {
        return true;
    }
    SqliteStmt assign =
        m_db.Prepare("UPDATE " + SqliteDb::Quote(table) + " SET \"GUID\" = ? WHERE rowid = ?");
    for (const int64_t rowid : rowids) {
        assign.Reset();
        assign.BindText(1, W2U(StringUtils::CreateGUID()));
        assign.BindInt(2, rowid);
        if (assign.Step() != SQLITE_DONE) {
            why = "Cannot give the rows of " + table + " a GUID: " + m_db.Error();
            return false;
        }
    }
    return true;
}

bool DatabaseExploder::Write(bool full, Result& result, QString& error)
{
    Impl impl(m_workTree, m_head, m_db);
    impl.known = m_known;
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
    // The schema as the last run left it: its layouts hold and every table is watched.
    std::string schema;
    const bool sameSchema =
        m_known && !m_known->text.empty() && readSchemaText(m_db, schema) && schema == m_known->text;
    std::vector<std::string> names;
    if (!sameSchema) {
        SqliteStmt list = m_db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (list && list.Step() == SQLITE_ROW) {
            if (!ChangeJournal::IsOwnTable(list.Text(0))) {
                names.push_back(list.Text(0));
            }
        }
    }
    std::map<std::string, TableLayout> layouts;
    if (sameSchema) {
        layouts = m_known->layouts;
    }
    std::set<std::string> wholeTables;
    for (auto& [name, known] : layouts) {
        if (known.versionedRows && known.KeyColumns() == std::vector<std::string>{"GUID"} &&
            !assignGuids(name, why)) {
            return failSql(why);
        }
    }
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
            KVO_LOG_WARN(logsrc::DatabaseExploder,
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
        if (key == std::vector<std::string>{"GUID"} && !assignGuids(name, why)) {
            return failSql(why);
        }
    }
    // The schema with every trigger in place, for the next run.
    if (m_known && !sameSchema) {
        m_known->text.clear();
        m_known->rowIds.clear();
        if (readSchemaText(m_db, schema)) {
            m_known->text = schema;
            m_known->layouts = layouts;
            m_known->layoutDigest.clear();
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
    // Sorted, text keys are looked up in the order of their index: each of its pages is read once,
    // instead of again for nearly every row (a connection's cache holds a few of them). A row the
    // journal names more than once is read once.
    for (auto& [table, keys] : keysByTable) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }

    // Layouts as the last commit recorded them: only the journaled rows can have changed, and the
    // repository's listing need not be read.
    if (m_known && !m_known->text.empty() && !m_known->layoutDigest.empty()) {
        result.layoutDigest = m_known->layoutDigest;
    } else {
        std::map<std::string, std::string> texts;
        for (const auto& [name, layout] : layouts) {
            texts.emplace(name, layout.ToJson());
        }
        result.layoutDigest = ExplodedLayout::LayoutsDigest(texts);
        if (m_known && !m_known->text.empty()) {
            m_known->layoutDigest = result.layoutDigest;
        }
    }
    if (!full && wholeTables.empty() && result.layoutDigest == ChangeJournal::State(m_db, "layouts")) {
        for (const auto& [name, layout] : layouts) {
            if (layout.versionedRows && keysByTable.count(name) &&
                !impl.writeRows(layout, keysByTable[name])) {
                error = impl.error;
                m_db.Exec("ROLLBACK");
                return false;
            }
        }
        if (!m_db.Exec("COMMIT")) {
            return failSql("The snapshot of the model database did not end cleanly: " + m_db.Error());
        }
        impl.take(result.changes);
        return true;
    }

    const std::string root = ExplodedLayout::Folder();
    if (!impl.readLayoutIds()) {
        error = impl.error;
        m_db.Exec("ROLLBACK");
        return false;
    }
    std::set<std::string> folders;
    for (const auto& [name, layout] : layouts) {
        const std::string folder = root + "/" + ExplodedLayout::Encode(name);
        folders.insert(folder);
        const std::string layoutPath = folder + "/" + ExplodedLayout::LayoutFile();
        std::string text = layout.ToJson();
        std::string id = ExplodedLayout::BlobId(text);
        auto tracked = impl.layoutIds.find(layoutPath);
        const bool layoutChanged = tracked == impl.layoutIds.end() || tracked->second != id;
        if (layoutChanged) {
            impl.writeFile(layoutPath, std::move(text));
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
    if (!m_db.Exec("COMMIT")) {
        return failSql("The snapshot of the model database did not end cleanly: " + m_db.Error());
    }

    // Tables that are gone. A local table that a repository written before such tables stayed
    // out of it holds is left as it is: this file never writes it, and its removal would remove
    // the table from every copy that merges it.
    for (const auto& [path, id] : impl.layoutIds) {
        const std::string folder = path.substr(0, path.rfind('/'));
        std::string name;
        if (folders.count(folder) || (ExplodedLayout::Decode(folder.substr(root.size() + 1), name) &&
                                      ChangeJournal::IsLocalTable(name))) {
            continue;
        }
        std::unordered_map<std::string, std::string> tracked;
        if (!impl.committedFiles(folder, tracked)) {
            error = impl.error;
            return false;
        }
        for (const auto& [file, fileId] : tracked) {
            impl.removeFile(file);
        }
    }
    impl.take(result.changes);
    return true;
}

} // namespace kvo
