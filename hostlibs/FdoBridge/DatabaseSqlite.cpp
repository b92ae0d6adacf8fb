#include "FdoBridge/DatabaseSqlite.h"

#include "FdoBridge/LogSources.h"
#include "FdoBridge/SpatialPredicate.h"

#include "FdoBridge/SqlFilter.h"
#include "YMR_Core/File.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace fdo {

namespace {

// SQLite counts every allocation under one process-wide mutex unless told otherwise; nothing here
// reads the counts, and the mutex serialises threads that read a model through connections of
// their own. Set as the library loads, before any connection initialises SQLite (later it is
// refused and changes nothing).
[[maybe_unused]] const int sqliteMemoryStatusOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

const char* kMetaTable = "fdo_classes";

const char* declaredType(DataType type)
{
    switch (type) {
    case DataType::Int64:
        return "INTEGER";
    case DataType::Double:
        return "REAL";
    case DataType::Text:
        return "TEXT";
    case DataType::Blob:
        return "BLOB";
    case DataType::Geometry:
        return "GEOMETRY";
    case DataType::DateTime:
        return "DATETIME";
    case DataType::Bool:
        return "BOOLEAN";
    }
    return "BLOB";
}

// The data type of a declared column type, by SQLite's affinity rules plus the names written above.
DataType typeOfDeclared(std::string decl)
{
    for (char& c : decl) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto has = [&decl](const char* part) { return decl.find(part) != std::string::npos; };
    if (has("BOOL")) {
        return DataType::Bool;
    }
    // Before "INT", which "POINT" holds.
    if (has("GEOM") || has("POINT") || has("LINESTRING") || has("POLYGON")) {
        return DataType::Geometry;
    }
    if (has("INT")) {
        return DataType::Int64;
    }
    if (has("DATE") || has("TIME")) {
        return DataType::DateTime;
    }
    if (has("CHAR") || has("CLOB") || has("TEXT")) {
        return DataType::Text;
    }
    if (has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC")) {
        return DataType::Double;
    }
    return DataType::Blob;
}

// fdo_envelope_intersects(wkb, minx, miny, maxx, maxy): the geometry's box overlaps the box.
void envelopeIntersects(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(argv[0]));
    const auto size = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    const kvo::GeometryBufferPtr g = kvo::GeometryBuffer::FromWkb(std::vector<uint8_t>(data, data + size));
    const ymr::BBox2d a = g ? g->GetBBox2d() : ymr::BBox2d();
    const double minx = sqlite3_value_double(argv[1]);
    const double miny = sqlite3_value_double(argv[2]);
    const double maxx = sqlite3_value_double(argv[3]);
    const double maxy = sqlite3_value_double(argv[4]);
    const bool overlap =
        !a.isEmpty() && a.min[0] <= maxx && minx <= a.max[0] && a.min[1] <= maxy && miny <= a.max[1];
    sqlite3_result_int(ctx, overlap ? 1 : 0);
}

// fdo_spatial(geometry, op, query WKB). The prepared query lives in the statement's auxiliary
// data of the query argument, so it is built once per statement, not once per row.
void spatialRelation(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* predicate = static_cast<SpatialPredicate*>(sqlite3_get_auxdata(ctx, 2));
    if (!predicate) {
        const auto* q = static_cast<const uint8_t*>(sqlite3_value_blob(argv[2]));
        const auto qsize = static_cast<size_t>(sqlite3_value_bytes(argv[2]));
        const kvo::GeometryBufferPtr query = kvo::GeometryBuffer::FromWkb(std::vector<uint8_t>(q, q + qsize));
        predicate = new SpatialPredicate(sqlite3_value_int(argv[1]), query ? *query : kvo::GeometryBuffer());
        sqlite3_set_auxdata(ctx, 2, predicate, [](void* p) { delete static_cast<SpatialPredicate*>(p); });
        // sqlite3_set_auxdata may have freed it already when it could not keep it.
        predicate = static_cast<SpatialPredicate*>(sqlite3_get_auxdata(ctx, 2));
        if (!predicate) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const auto* data = static_cast<const uint8_t*>(sqlite3_value_blob(argv[0]));
    const auto size = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    sqlite3_result_int(ctx, predicate->test(data, size) ? 1 : 0);
}

// True when the connection's main file starts as an SQLite file does or is empty (an empty file
// is an empty database). Read through the connection's own handle: a descriptor of our own,
// closed again, would end every POSIX lock this process holds on the file, its other connections'
// too, and another program's last close would then delete the log and its index under them.
bool holdsSqliteFile(sqlite3* db)
{
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle ||
        !handle->pMethods) {
        return false;
    }
    sqlite3_int64 size = 0;
    if (handle->pMethods->xFileSize(handle, &size) != SQLITE_OK) {
        return false;
    }
    char header[16] = {};
    return size == 0 ||
           (size >= 16 && handle->pMethods->xRead(handle, header, sizeof header, 0) == SQLITE_OK &&
            std::memcmp(header, "SQLite format 3", 16) == 0);
}

// A read-only connection cannot roll back the journal that a write cut short left (a load killed
// midway) and then fails every read; a writable connection that reads once rolls it back, as any
// writer that opens the file would. Where the file cannot be written, nothing changes. Only for a
// file that holdsSqliteFile accepted. False when the file stayed locked (a load at work holds it
// and its journal): a read would wait for the same lock again.
bool rollBackCutWrite(const std::wstring& file)
{
    if (!kvo::File::IsFile(file + L"-journal")) {
        return true;
    }
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    if (sqlite3_open_v2(kvo::W2U(file).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        rc = sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    return (rc & 0xff) != SQLITE_BUSY;
}

// Said where an open gives up on a file that another connection holds exclusively: a load (the
// first import of a class) holds it until it ends, and readers cannot wait that long.
void logHeldFile(const std::wstring& file)
{
    KVO_LOG_ERROR(logsrc::DatabaseSqlite,
                  L"Cannot open " + file +
                      L": another connection holds it while it writes a large import; open it again "
                      L"when the import has ended");
}

bool isBusy(sqlite3* db)
{
    const int rc = sqlite3_errcode(db) & 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

} // namespace

// Copies the write-ahead log into the database file on its own thread and connection. SQLite
// would do it in the commit that passes 1,000 pages, which then writes every page twice and
// syncs both files before it returns; the commit is durable once the log is synced, so the
// copy need not hold it up. A passive checkpoint waits for no reader or writer; the log is
// started again by the next writer after a complete one.
class DatabaseSqlite::Checkpointer
{
public:
    // Opened here, on the committing thread, so that it reaches the file the commit wrote; never
    // makes the file.
    // Without a connection of its own (the file moved, no descriptors left) there is no thread,
    // and the committing connection has to copy the log itself.
    explicit Checkpointer(const std::wstring& file)
    {
        if (sqlite3_open_v2(kvo::W2U(file).c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            KVO_LOG_WARN(logsrc::DatabaseSqlite, L"The log of " + file +
                                                     L" is copied into the file by its commits: " +
                                                     kvo::U2W(m_db ? sqlite3_errmsg(m_db) : "out of memory"));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return;
        }
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread: the committing connection copies the log, as without a connection.
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }
    ~Checkpointer()
    {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    bool running() const { return m_db != nullptr; }

    void request()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requested = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || m_requested; });
            if (m_stop) {
                break;
            }
            m_requested = false;
            lock.unlock();
            {
                // A connection finds the log only once it has read the file.
                sqlite3_exec(m_db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
                sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            lock.lock();
        }
        sqlite3_close_v2(m_db);
    }

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stop = false;
    std::thread m_thread;
};

int DatabaseSqlite::logCommitted(void* self, sqlite3* db, const char* name, int pages)
{
    // SQLite's own threshold for checkpoints after a commit (1,000 pages), in bytes of its
    // default pages: a file of larger pages is copied as often.
    auto* database = static_cast<DatabaseSqlite*>(self);
    if (static_cast<int64_t>(pages) * database->m_pageSize >= 1000 * 4096) {
        // Called from inside SQLite's C code, which an exception must not cross: without the
        // thread (none could be started) the copy is made here, as SQLite would.
        if (!database->m_checkpointer) {
            try {
                database->m_checkpointer = std::make_unique<Checkpointer>(database->m_file);
            } catch (...) {
            }
        }
        if (database->m_checkpointer && database->m_checkpointer->running()) {
            database->m_checkpointer->request();
        } else {
            // This hook replaces SQLite's own checkpoints: without a copy here the log would grow
            // for as long as the connection lives.
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
    }
    return SQLITE_OK;
}

DatabaseSqlite::DatabaseSqlite(sqlite3* db, const std::wstring& file)
    : m_db(db), m_file(file), m_cache(std::make_unique<StatementCache>(db))
{
}

DatabaseSqlite::~DatabaseSqlite()
{
    if (m_depth > 0) {
        Execute("ROLLBACK");
        if (m_loading) {
            endLoad();
        }
    }
    // Its connection closes first, so that closing this one can still copy the log and remove it.
    m_checkpointer.reset();
    m_tables.clear();
    m_cache.reset();
    sqlite3_close_v2(m_db);
}

namespace {

// A connection with the store's settings and SQL functions; null, with a log line, on failure.
sqlite3* openConnection(const std::wstring& file, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(kvo::W2U(file).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite,
                      L"Cannot open " + file + L": " + kvo::U2W(db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_create_function_v2(db, SqlFilter::EnvelopeFunction(), 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, envelopeIntersects, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, SqlFilter::SpatialFunction(), 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, spatialRelation, nullptr, nullptr, nullptr);
    return db;
}

} // namespace

std::unique_ptr<DatabaseSqlite> DatabaseSqlite::OpenReader() const
{
    sqlite3* db = openConnection(m_file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db) {
        return nullptr;
    }
    std::unique_ptr<DatabaseSqlite> reader(new DatabaseSqlite(db, m_file));
    reader->m_schema = m_schema;
    reader->makeTables();
    return reader;
}

std::unique_ptr<DatabaseSqlite> DatabaseSqlite::Open(const std::wstring& file, bool writable, bool create)
{
    return open(file, writable, create, true);
}

std::unique_ptr<DatabaseSqlite> DatabaseSqlite::open(const std::wstring& file, bool writable, bool create,
                                                     bool synced)
{
    if (!create && !kvo::File::IsFile(file)) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"No such file: " + file);
        return nullptr;
    }
    const bool fresh = writable && create && !kvo::File::Exists(file);
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      (writable && create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = openConnection(file, flags);
    if (!db) {
        return nullptr;
    }
    // Checked before any statement reads the file (or rolls a journal back into it).
    if (!holdsSqliteFile(db)) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Not an SQLite file: " + file);
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (!writable && !rollBackCutWrite(file)) {
        logHeldFile(file);
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::unique_ptr<DatabaseSqlite> database(new DatabaseSqlite(db, file));
    // Before the journal mode: switching a new file to a write-ahead log commits already.
    if (!synced && !database->Execute("PRAGMA synchronous=OFF")) {
        return nullptr;
    }
    // Before the first table: a new file's pages are 16 KB instead of SQLite's 4 KB. Rows of a
    // model's classes take a few hundred bytes each; a fourth of the pages means a fourth of the
    // writes and of the log's frames, and shallower trees. Files made before keep their pages.
    if (fresh && !database->Execute("PRAGMA page_size=16384")) {
        return nullptr;
    }
    if (writable && !database->Execute("PRAGMA journal_mode=WAL")) {
        if (isBusy(db)) {
            logHeldFile(file);
        }
        return nullptr;
    }
    if (writable) {
        const std::string pageSize = database->pragma("PRAGMA page_size");
        database->m_pageSize = pageSize.empty() ? 4096 : std::stoi(pageSize);
        sqlite3_wal_hook(db, &DatabaseSqlite::logCommitted, database.get());
    }
    if (!database->reloadSchema()) {
        if (isBusy(db)) {
            logHeldFile(file);
        } else {
            KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Cannot read the schema of " + file);
        }
        return nullptr;
    }
    return database;
}

bool DatabaseSqlite::IsStore(const std::wstring& file)
{
    if (!kvo::File::IsFile(file)) {
        return false;
    }
    sqlite3* db = nullptr;
    bool store = false;
    if (sqlite3_open_v2(kvo::W2U(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        holdsSqliteFile(db)) {
        if (!rollBackCutWrite(file)) {
            logHeldFile(file);
            sqlite3_close_v2(db);
            return false;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'fdo_classes'",
                               -1, &statement, nullptr) == SQLITE_OK) {
            store = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return store;
}

std::unique_ptr<DatabaseSqlite> DatabaseSqlite::OpenNew(const std::wstring& file)
{
    return open(file, true, true, false);
}

bool DatabaseSqlite::SyncFromNow()
{
    bool ok = m_depth == 0 && Execute("PRAGMA synchronous=FULL");
    // The log holds the commits (the file only what a checkpoint copied); both are synced, then
    // the folder that names them. Through the connection's own handles: a descriptor opened and
    // closed here would end the process's locks on the file. A log not open has nothing to sync.
    const auto sync = [this](int which, bool needed) {
        sqlite3_file* handle = nullptr;
        if (sqlite3_file_control(m_db, "main", which, &handle) != SQLITE_OK) {
            return false;
        }
        return handle && handle->pMethods ? handle->pMethods->xSync(handle, SQLITE_SYNC_NORMAL) == SQLITE_OK
                                          : !needed;
    };
    ok = ok && sync(SQLITE_FCNTL_JOURNAL_POINTER, false) && sync(SQLITE_FCNTL_FILE_POINTER, true) &&
         kvo::File::SyncFolder(kvo::File::DirName(m_file));
    if (!ok) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Cannot put " + m_file + L" on disk");
    }
    return ok;
}

bool DatabaseSqlite::CreateStore(const std::wstring& file, bool synced)
{
    if (kvo::File::Exists(file)) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Cannot create a store where a file exists: " + file);
        return false;
    }
    bool made = false;
    {
        std::unique_ptr<DatabaseSqlite> db = open(file, true, true, synced);
        made = db && db->ApplySchema(DatabaseDef());
    }
    if (!made) {
        for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"}) {
            kvo::File::Remove(file + suffix);
        }
    }
    return made;
}

bool DatabaseSqlite::Execute(const std::string& sql, const std::vector<Value>& params)
{
    // Rows held by a batch are written before anything that could read or take them back; a
    // rollback runs whatever their fate.
    const bool rollback = sql.compare(0, 8, "ROLLBACK") == 0;
    if (m_batching && !m_batching->FlushInserts() && !rollback) {
        return false;
    }
    if (rollback && m_batching) {
        // The rows rolled back give their ids back, as they would have one by one: the batch
        // reads its next id again (and ends with the transaction).
        const bool ok = runStatement(sql, params);
        m_batching->EndInsertBatch();
        if (!m_batching->BeginInsertBatch()) {
            m_batching = nullptr;
        }
        return ok;
    }
    return runStatement(sql, params);
}

bool DatabaseSqlite::runStatement(const std::string& sql, const std::vector<Value>& params)
{
    SqliteStatement stmt = m_cache->Prepare(sql);
    if (!stmt || !stmt.Bind(params)) {
        return false;
    }
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

bool DatabaseSqlite::Select(const std::string& sql, const std::vector<Value>& params,
                            std::vector<std::vector<Value>>& rows)
{
    if (m_batching && !m_batching->FlushInserts()) {
        return false;
    }
    SqliteStatement stmt = m_cache->Prepare(sql);
    if (!stmt || !stmt.Bind(params)) {
        return false;
    }
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) {
        std::vector<Value> row;
        for (int i = 0; i < stmt.ColumnCount(); ++i) {
            row.push_back(stmt.Column(i));
        }
        rows.push_back(std::move(row));
    }
    return rc == SQLITE_DONE;
}

bool DatabaseSqlite::HasTable(const std::wstring& name)
{
    std::vector<std::vector<Value>> rows;
    return Select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {Value(name)}, rows) &&
           !rows.empty();
}

int64_t DatabaseSqlite::TotalChanges() const
{
    // Rows held by a batch count once written; a failure shows at the next statement.
    if (m_batching) {
        m_batching->FlushInserts();
    }
    return sqlite3_total_changes64(m_db);
}

Table* DatabaseSqlite::GetTable(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tables.size())) {
        return nullptr;
    }
    return m_tables[static_cast<size_t>(index)].get();
}

bool DatabaseSqlite::readTable(const std::wstring& name, TableDef& def)
{
    std::vector<std::vector<Value>> columns;
    if (!Select("SELECT name, type, pk, dflt_value FROM pragma_table_info(?) ORDER BY cid", {Value(name)},
                columns)) {
        return false;
    }
    int pkCount = 0;
    for (const auto& c : columns) {
        pkCount += c[2].AsInt() > 0 ? 1 : 0;
    }
    for (const auto& c : columns) {
        ColumnDef column(c[0].AsText(), typeOfDeclared(kvo::W2U(c[1].AsText())));
        if (!c[3].IsNull()) {
            const std::wstring d = c[3].AsText();
            column.SetDefault(d.find_first_of(L".eE") != std::wstring::npos ? Value(c[3].AsReal())
                                                                            : Value(c[3].AsInt()));
        }
        const int index = def.AddColumn(column);
        // Only a lone INTEGER key is SQLite's row id, the identity of a row.
        if (pkCount == 1 && c[2].AsInt() == 1 && column.Type() == DataType::Int64) {
            def.SetID(index);
        }
    }
    std::vector<std::vector<Value>> unique;
    if (Select("SELECT ii.name FROM pragma_index_list(?) il, pragma_index_info(il.name) ii "
               "WHERE il.\"unique\" = 1 AND il.origin <> 'pk' "
               "AND (SELECT count(*) FROM pragma_index_info(il.name)) = 1",
               {Value(name)}, unique)) {
        for (const auto& u : unique) {
            const int index = def.IndexOf(u[0].AsText());
            if (index >= 0) {
                def.SetColumnUnique(index, true);
            }
        }
    }
    return def.ColumnCount() > 0;
}

bool DatabaseSqlite::reloadSchema()
{
    m_tables.clear();
    m_schema.Initialize();
    std::vector<std::vector<Value>> tables;
    const bool managed = HasTable(kvo::U2W(kMetaTable));
    const bool read =
        managed
            ? Select(
                  "SELECT name, class_type, schema_name, identity_column, geometry_column, cs_name, cs_code, "
                  "cs_wkt FROM fdo_classes ORDER BY position",
                  {}, tables)
            : Select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                     "ESCAPE '\\' ORDER BY name",
                     {}, tables);
    if (!read) {
        return false;
    }
    for (const auto& t : tables) {
        TableDef def;
        def.Initialize(t[0].AsText(), managed ? t[2].AsText() : L"",
                       managed ? static_cast<int>(t[1].AsInt()) : 0);
        if (!readTable(def.Name(), def)) {
            KVO_LOG_WARN(logsrc::DatabaseSqlite, L"Class " + def.Name() + L" has no table in " + m_file);
            continue;
        }
        if (managed) {
            def.SetID(t[3].IsNull() ? -1 : def.IndexOf(t[3].AsText()));
            const int geom = t[4].IsNull() ? -1 : def.IndexOf(t[4].AsText());
            def.SetGeom(geom);
            if (geom >= 0) {
                def.SetColumnCoordSys(
                    geom, CoordSys(t[5].AsText().c_str(), t[6].AsText().c_str(), t[7].AsText().c_str()));
            }
        } else {
            for (int i = 0; i < def.ColumnCount() && def.IndexOfGeom() < 0; ++i) {
                if (def[i].Type() == DataType::Geometry) {
                    def.SetGeom(i);
                }
            }
        }
        m_schema.Add(def);
    }
    makeTables();
    return true;
}

void DatabaseSqlite::makeTables()
{
    // The schema read again: the rows held go first (their table is about to go).
    if (m_batching) {
        m_batching->EndInsertBatch();
        m_batching = nullptr;
    }
    m_tables.clear();
    for (int i = 0; i < m_schema.Count(); ++i) {
        m_tables.push_back(std::make_unique<TableSqlite>(m_db, &m_schema[i]));
    }
}

bool DatabaseSqlite::createTable(const TableDef& def, int position)
{
    std::string sql = "CREATE TABLE " + SqlFilter::QuoteIdentifier(def.Name()) + " (";
    for (int i = 0; i < def.ColumnCount(); ++i) {
        const ColumnDef& c = def[i];
        sql += (i ? ", " : "") + SqlFilter::QuoteIdentifier(c.Name()) + " " + declaredType(c.Type());
        if (i == def.ID()) {
            if (c.Type() != DataType::Int64) {
                KVO_LOG_ERROR(logsrc::DatabaseSqlite,
                              L"The identity column of " + def.Name() + L" is not an integer");
                return false;
            }
            // AUTOINCREMENT: ids of removed rows never come back, so held ids stay unambiguous.
            sql += " PRIMARY KEY AUTOINCREMENT";
        }
        if (!c.Default().IsNull()) {
            // Only numbers become literals, written by us; texts never enter SQL text.
            if (!c.Default().IsNumber() || !std::isfinite(c.Default().AsReal())) {
                KVO_LOG_ERROR(logsrc::DatabaseSqlite,
                              L"Only numeric defaults are supported: " + def.Name() + L"." + c.Name());
                return false;
            }
            char buf[40];
            if (c.Default().kind() == Value::Kind::Int) {
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(c.Default().AsInt()));
            } else {
                std::snprintf(buf, sizeof buf, "%.17g", c.Default().AsReal());
            }
            sql += std::string(" DEFAULT ") + buf;
        }
    }
    sql += ")";
    if (!Execute(sql)) {
        return false;
    }
    for (int i = 0; i < def.ColumnCount(); ++i) {
        if (def[i].Unique() && i != def.ID() && !addColumn(def, def[i])) {
            return false;
        }
    }
    const ColumnDef* geom = def.Geom();
    const Value none = Value::Null();
    return Execute("INSERT INTO fdo_classes (name, position, class_type, schema_name, identity_column, "
                   "geometry_column, cs_name, cs_code, cs_wkt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {Value(def.Name()), Value(position), Value(def.ClassType()), Value(def.SchemaName()),
                    def.ID() >= 0 ? Value(def[def.ID()].Name()) : none, geom ? Value(geom->Name()) : none,
                    geom ? Value(geom->GetCoordSys().Name()) : none,
                    geom ? Value(geom->GetCoordSys().Code()) : none,
                    geom ? Value(geom->GetCoordSys().Wkt()) : none});
}

// Adds a column that the table lacks, or only the unique index of a column that it has.
bool DatabaseSqlite::addColumn(const TableDef& def, const ColumnDef& column)
{
    const std::string table = SqlFilter::QuoteIdentifier(def.Name());
    const TableDef* current = m_schema[def.Name()];
    if (current && current->IndexOf(column.Name()) < 0) {
        if (!column.Default().IsNull() && !column.Default().IsNumber()) {
            return false;
        }
        std::string sql = "ALTER TABLE " + table + " ADD COLUMN " +
                          SqlFilter::QuoteIdentifier(column.Name()) + " " + declaredType(column.Type());
        if (column.Default().IsNumber()) {
            sql += " DEFAULT " + kvo::W2U(column.Default().AsText());
        }
        if (!Execute(sql)) {
            return false;
        }
    }
    if (column.Unique()) {
        const std::wstring index = def.Name() + L"_" + column.Name() + L"_unique";
        return Execute("CREATE UNIQUE INDEX IF NOT EXISTS " + SqlFilter::QuoteIdentifier(index) + " ON " +
                       table + " (" + SqlFilter::QuoteIdentifier(column.Name()) + ")");
    }
    return true;
}

bool DatabaseSqlite::ApplySchema(const DatabaseDef& def)
{
    // A savepoint nests inside a transaction that runs and is one of its own otherwise.
    if (!Execute("SAVEPOINT fdo_apply_schema")) {
        return false;
    }
    bool ok =
        Execute("CREATE TABLE IF NOT EXISTS fdo_classes (name TEXT PRIMARY KEY, position INTEGER NOT NULL, "
                "class_type INTEGER NOT NULL DEFAULT 0, schema_name TEXT, identity_column TEXT, "
                "geometry_column TEXT, cs_name TEXT, cs_code TEXT, cs_wkt TEXT)");
    std::vector<std::vector<Value>> last;
    ok = ok && Select("SELECT coalesce(max(position), -1) FROM fdo_classes", {}, last);
    int position = ok ? static_cast<int>(last[0][0].AsInt()) : 0;
    for (int i = 0; ok && i < def.Count(); ++i) {
        const TableDef& table = def[i];
        if (!m_schema[table.Name()]) {
            ok = !HasTable(table.Name()) && createTable(table, ++position);
            if (!ok) {
                KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Cannot create class " + table.Name());
            }
            continue;
        }
        for (int c = 0; ok && c < table.ColumnCount(); ++c) {
            ok = addColumn(table, table[c]);
        }
    }
    if (ok) {
        ok = Execute("RELEASE fdo_apply_schema");
    }
    if (!ok) {
        Execute("ROLLBACK TO fdo_apply_schema");
        Execute("RELEASE fdo_apply_schema");
    }
    // The tables as the store has them now (also after a rollback: the old ones).
    return reloadSchema() && ok;
}

bool DatabaseSqlite::BeginTransaction()
{
    if (m_depth == 0) {
        if (m_logPending) {
            m_logPending = !backToLog();
        }
        if (!Execute("BEGIN IMMEDIATE")) {
            return false;
        }
        m_rollbackOnly = false;
    }
    ++m_depth;
    return true;
}

bool DatabaseSqlite::BeginInsertBatch(const std::wstring& table)
{
    if (m_batching || m_depth == 0) {
        return false;
    }
    for (const auto& t : m_tables) {
        if (t->Def().Name() == table) {
            if (!t->BeginInsertBatch()) {
                return false;
            }
            m_batching = t.get();
            return true;
        }
    }
    return false;
}

bool DatabaseSqlite::EndInsertBatch()
{
    TableSqlite* table = m_batching;
    m_batching = nullptr;
    return !table || table->EndInsertBatch();
}

std::string DatabaseSqlite::pragma(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        result = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    return result;
}

bool DatabaseSqlite::BeginLoad()
{
    if (m_depth > 0) {
        return BeginTransaction();
    }
    // The copy thread's connection would keep the file in the log. SQLite refuses to leave the
    // log while any other connection has the file open (it copies the log into the file first).
    m_checkpointer.reset();
    const std::string sync = pragma("PRAGMA synchronous");
    if (pragma("PRAGMA journal_mode=DELETE") != "delete") {
        return BeginTransaction();
    }
    m_loading = true;
    // Deleting the journal commits; only EXTRA syncs the folder after it, so that a power cut
    // cannot bring the journal back and roll a reported load back.
    if (sync == "2" && Execute("PRAGMA synchronous=EXTRA")) {
        m_loadSync = sync;
    }
    // Exclusive from the start: a reader let in now would hold up the first spill of the cache
    // and the commit.
    if (!Execute("BEGIN EXCLUSIVE")) {
        endLoad();
        return false;
    }
    m_rollbackOnly = false;
    ++m_depth;
    return true;
}

void DatabaseSqlite::endLoad()
{
    m_loading = false;
    if (!m_loadSync.empty()) {
        Execute("PRAGMA synchronous=" + m_loadSync);
        m_loadSync.clear();
    }
    m_logPending = !backToLog();
}

bool DatabaseSqlite::backToLog()
{
    // Outside a transaction every page is on disk already (each commit flushed it); the switch
    // changes only the two header bytes that name the journal, and either value leaves a complete
    // store after a power cut (a log file present is read whatever the header says). Its own
    // journal is checksummed when unflushed, so it runs without flushes: four fewer per load.
    const std::string sync = pragma("PRAGMA synchronous");
    const bool unflushed = sync != "0" && Execute("PRAGMA synchronous=OFF");
    const bool back = pragma("PRAGMA journal_mode=WAL") == "wal";
    if (unflushed && !Execute("PRAGMA synchronous=" + sync)) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Cannot restore the flushing of " + m_file);
    }
    if (back) {
        return true;
    }
    // Another connection that opened meanwhile holds the file; the next transaction tries
    // again, and every connection that opens the file puts it back in the log.
    KVO_LOG_WARN(logsrc::DatabaseSqlite, L"Cannot put " + m_file + L" back in write-ahead logging yet");
    return false;
}

bool DatabaseSqlite::CommitTransaction()
{
    if (m_depth == 0) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Commit without a transaction");
        return false;
    }
    if (--m_depth > 0) {
        return !m_rollbackOnly;
    }
    bool committed = false;
    if (m_rollbackOnly) {
        Execute("ROLLBACK");
    } else if (Execute("COMMIT")) {
        committed = true;
    } else {
        Execute("ROLLBACK");
    }
    if (m_loading) {
        endLoad();
    }
    return committed;
}

bool DatabaseSqlite::RollbackTransaction()
{
    if (m_depth == 0) {
        KVO_LOG_ERROR(logsrc::DatabaseSqlite, L"Rollback without a transaction");
        return false;
    }
    if (--m_depth > 0) {
        m_rollbackOnly = true;
        return true;
    }
    const bool rolledBack = Execute("ROLLBACK");
    if (m_loading) {
        endLoad();
    }
    return rolledBack;
}

} // namespace fdo
