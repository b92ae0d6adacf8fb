#include "YMR_Data/Database.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/SqlFilter.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/LogSources.h"
#include "YMR_Data/SchemaInfo.h"
#include "YMR_Data/SchemaTemplate.h"
#include "YMR_Data/UndoStepLog.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace kvo {

namespace {

// What marks an SQLite file as a model database, and the layout version it has.
const wchar_t* kFormat = L"YMR model database";
const int kLayoutVersion = 1;

const char* kCreateModelInfo = "CREATE TABLE IF NOT EXISTS ModelInfo (Key TEXT PRIMARY KEY, Value TEXT)";
const char* kCreateSchemaInfo =
    "CREATE TABLE IF NOT EXISTS SchemaInfo (ClassName TEXT NOT NULL, "
    "ColumnName TEXT NOT NULL, DisplayName TEXT, IsLength INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (ClassName, ColumnName))";

void removeStore(const std::wstring& path)
{
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"}) {
        File::Remove(path + suffix);
    }
}

// The coordinate system of the stored WKT, made when first asked for: making it opens PROJ's
// own database, a good part of opening a model that flows like a publish never need. Shared by
// a database and its readers.
class LazyCoordSys
{
public:
    explicit LazyCoordSys(std::wstring wkt) : m_wkt(std::move(wkt)) {}

    // Once made, asking takes no lock: callers may ask for every feature on many threads.
    SRSCoordSysPtr Get()
    {
        std::call_once(m_made, [this] { m_cs = SRSCoordSys::Create(m_wkt); });
        return m_cs;
    }

private:
    const std::wstring m_wkt;
    std::once_flag m_made;
    SRSCoordSysPtr m_cs;
};

} // namespace

struct Database::Impl
{
    std::wstring path;
    // Shared with the class tables handed out, which may outlive an open period.
    std::shared_ptr<fdo::DatabaseSqlite> db;
    std::shared_ptr<LazyCoordSys> cs;
    SchemaInfo info;
    std::unique_ptr<UndoStepLog> undo;
    std::unique_ptr<DbVersions> versions;

    bool setInfo(const std::wstring& key, const std::wstring& value)
    {
        return db->Execute("INSERT OR REPLACE INTO ModelInfo (Key, Value) VALUES (?, ?)",
                           {fdo::Value(key), fdo::Value(value)});
    }

    std::wstring getInfo(const std::wstring& key)
    {
        std::vector<std::vector<fdo::Value>> rows;
        if (!db->Select("SELECT Value FROM ModelInfo WHERE Key = ?", {fdo::Value(key)}, rows) ||
            rows.empty()) {
            return {};
        }
        return rows[0][0].AsText();
    }

    bool writeSchemaInfo(const SchemaInfo& schemaInfo)
    {
        bool ok = true;
        for (const auto& n : schemaInfo.displayNames()) {
            ok = ok && db->Execute("INSERT OR REPLACE INTO SchemaInfo (ClassName, ColumnName, DisplayName) "
                                   "VALUES (?, '', ?)",
                                   {fdo::Value(n.first), fdo::Value(n.second)});
        }
        for (const auto& l : schemaInfo.lengthColumns()) {
            ok = ok && db->Execute("INSERT OR REPLACE INTO SchemaInfo (ClassName, ColumnName, IsLength) "
                                   "VALUES (?, ?, 1)",
                                   {fdo::Value(l.first), fdo::Value(l.second)});
        }
        return ok;
    }

    bool readSchemaInfo()
    {
        info.clear();
        std::vector<std::vector<fdo::Value>> rows;
        if (!db->Select("SELECT ClassName, ColumnName, DisplayName, IsLength FROM SchemaInfo", {}, rows)) {
            return false;
        }
        for (const auto& r : rows) {
            if (r[1].AsText().empty()) {
                info.setDisplayName(r[0].AsText(), r[2].AsText());
            } else if (r[3].AsInt() != 0) {
                info.setUnitOfLength(r[0].AsText(), r[1].AsText());
            }
        }
        return true;
    }

    // Reads what an open file says of itself; false when it is not a model database.
    bool load()
    {
        if (!db->HasTable(L"ModelInfo") || getInfo(L"Format") != kFormat) {
            return false;
        }
        cs = std::make_shared<LazyCoordSys>(getInfo(L"CoordSysWkt"));
        undo = std::make_unique<UndoStepLog>(db.get());
        return readSchemaInfo();
    }

    // The repository of the files folder. Its journal of changes is made at its first commit; a
    // database that has a repository already is watched from the start.
    void attachVersions()
    {
        DbVersions::Hooks hooks;
        UndoStepLog* log = undo.get();
        hooks.recordUndoStep = [log](const char* name) { return log->CommitUndoOp(name); };
        // A branch switch or merge may have added classes or columns: read the schema again.
        hooks.changed = [this](const DiffStat&) {
            if (!db->ApplySchema(fdo::DatabaseDef()) || !readSchemaInfo()) {
                KVO_LOG_ERROR(logsrc::Database,
                              L"Cannot read the schema again after a change from the repository: " + path);
            }
        };
        const std::wstring files = File::ReplaceExtensionName(path, L".files") + L"/";
        versions =
            std::make_unique<DbVersions>(path, files, std::set<std::string>{"UndoSteps"}, std::move(hooks));
        if (versions->IsValid()) {
            versions->Watch();
        }
    }

    void close()
    {
        versions.reset();
        undo.reset();
        db.reset();
        cs.reset();
        info.clear();
        path.clear();
    }
};

Database::Database() : d(std::make_unique<Impl>()) {}

Database::~Database() = default;

bool Database::Create(const std::wstring& path, const SRSCoordSysPtr& cs, const std::wstring& schemaTemplate)
{
    Close();
    if (path.empty() || File::Exists(path)) {
        KVO_LOG_ERROR(logsrc::Database, L"Cannot create a model database where a file exists: " + path);
        return false;
    }
    if (!cs) {
        KVO_LOG_ERROR(logsrc::Database, L"A model database needs a coordinate system: " + path);
        return false;
    }
    SchemaTemplate schema;
    if (!schema.load(schemaTemplate)) {
        return false;
    }
    const std::wstring folder = File::ReplaceExtensionName(path, L".files") + L"/";
    const bool folderExisted = File::Exists(folder);
    // Laid out unsynced (a failure removes it), then synced once before anything else is written.
    d->db = fdo::DatabaseSqlite::OpenNew(path);
    bool ok = d->db && d->db->BeginTransaction();
    ok = ok && d->db->Execute(kCreateModelInfo) && d->db->Execute(kCreateSchemaInfo) &&
         d->db->Execute(UndoStepLog::CreateTableSql());
    ok = ok && d->setInfo(L"Format", kFormat) && d->setInfo(L"Version", std::to_wstring(kLayoutVersion)) &&
         d->setInfo(L"CoordSysWkt", cs->GetWkt()) && d->setInfo(L"CoordSysCode", cs->GetCode());
    ok = ok && d->writeSchemaInfo(schema.info());
    ok = ok && d->db->ApplySchema(schema.schema());
    ok = ok && d->db->CommitTransaction() && d->db->SyncFromNow();
    ok = ok && File::CheckCreateDirectory(folder) && File::CheckCreateDirectory(folder + L"Unversioned/");
    ok = ok && d->load();
    if (!ok) {
        KVO_LOG_ERROR(logsrc::Database, L"Cannot create the model database " + path);
        d->close();
        removeStore(path);
        if (!folderExisted) {
            File::DeleteFolder(folder, true);
        }
        return false;
    }
    d->path = path;
    d->attachVersions();
    return true;
}

bool Database::Open(const std::wstring& path, bool* flag)
{
    Close();
    if (flag) {
        *flag = false;
    }
    if (!File::IsFile(path)) {
        KVO_LOG_ERROR(logsrc::Database, L"No model database at " + path);
        return false;
    }
    d->db = fdo::DatabaseSqlite::Open(path, true, false);
    // A file that cannot be opened (the store said why: held by another connection's import, for
    // one) is not called no model database.
    if (!d->db || !d->load()) {
        KVO_LOG_ERROR(logsrc::Database,
                      (d->db ? L"Not a model database: " : L"Cannot open the model database ") + path);
        d->close();
        return false;
    }
    // Files of an older layout get what this one adds (missing system columns, tables).
    const fdo::DatabaseDef system = SchemaTemplate::systemClasses();
    int before = 0;
    for (int i = 0; i < d->db->Count(); ++i) {
        before += d->db->Schema()[i].ColumnCount();
    }
    const bool hadUndo = d->db->HasTable(L"UndoSteps");
    if (!d->db->ApplySchema(system) || !d->db->Execute(UndoStepLog::CreateTableSql())) {
        KVO_LOG_ERROR(logsrc::Database, L"Cannot bring the model database up to date: " + path);
        d->close();
        return false;
    }
    int after = 0;
    for (int i = 0; i < d->db->Count(); ++i) {
        after += d->db->Schema()[i].ColumnCount();
    }
    if (flag) {
        *flag = before != after || !hadUndo;
    }
    d->path = path;
    const std::wstring folder = FilesPath();
    if (!File::CheckCreateDirectory(folder) || !File::CheckCreateDirectory(UnverPath())) {
        KVO_LOG_WARN(logsrc::Database, L"Cannot make the files folder " + folder);
    }
    d->attachVersions();
    return true;
}

bool Database::OpenReader(const Database& source)
{
    Close();
    if (!source.d->db) {
        KVO_LOG_ERROR(logsrc::Database, "Cannot read a model database that is not open");
        return false;
    }
    d->db = source.d->db->OpenReader();
    if (!d->db) {
        return false;
    }
    d->cs = source.d->cs;
    d->info = source.d->info;
    d->path = source.d->path;
    return true;
}

bool Database::IsModelDatabase(const std::wstring& path)
{
    if (!File::IsFile(path)) {
        return false;
    }
    Impl probe;
    probe.db = fdo::DatabaseSqlite::Open(path, false, false);
    const bool model = probe.db && probe.db->HasTable(L"ModelInfo") && probe.getInfo(L"Format") == kFormat;
    probe.close();
    return model;
}

void Database::Close()
{
    d->close();
}

bool Database::IsOpen() const
{
    return d->db != nullptr;
}

const std::wstring& Database::Path() const
{
    return d->path;
}

std::wstring Database::FilesPath() const
{
    return IsOpen() ? File::ReplaceExtensionName(d->path, L".files") + L"/" : std::wstring();
}

std::wstring Database::UnverPath() const
{
    return IsOpen() ? FilesPath() + L"Unversioned/" : std::wstring();
}

std::wstring Database::ResolveInternalResourcePath(const std::wstring& relative) const
{
    if (!IsOpen() || relative.empty() || QDir::isAbsolutePath(toQ(relative))) {
        return {};
    }
    const QString base = QDir::cleanPath(toQ(FilesPath()));
    const QString resolved = QDir::cleanPath(base + QLatin1Char('/') + toQ(relative));
    if (!resolved.startsWith(base + QLatin1Char('/'))) {
        return {};
    }
    // A symbolic link inside the folder must not lead out of it either.
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    QFileInfo existing(resolved);
    while (!existing.exists() && existing.absoluteFilePath() != base) {
        existing = QFileInfo(existing.absolutePath());
    }
    const QString canonical = existing.canonicalFilePath();
    if (!canonicalBase.isEmpty() && canonical != canonicalBase &&
        !canonical.startsWith(canonicalBase + '/')) {
        return {};
    }
    return fromQ(resolved);
}

SRSCoordSysPtr Database::GetCoordinateSystem() const
{
    return d->cs ? d->cs->Get() : nullptr;
}

const fdo::DatabaseDef& Database::Schema() const
{
    static const fdo::DatabaseDef none;
    return d->db ? d->db->Schema() : none;
}

int16_t Database::GetClassID(const std::wstring& className) const
{
    const int index = Schema().IndexOf(className);
    return static_cast<int16_t>(index >= 0 && index <= INT16_MAX ? index : -1);
}

ClassType Database::GetClassType(int16_t classId) const
{
    if (classId < 0 || classId >= Schema().Count()) {
        return ClassType::None;
    }
    return static_cast<ClassType>(Schema()[classId].ClassType());
}

const wchar_t* Database::GetSomeClass(ClassType type) const
{
    for (int i = 0; i < Schema().Count(); ++i) {
        if (Schema()[i].ClassType() == static_cast<int>(type)) {
            return Schema()[i].Name().c_str();
        }
    }
    return nullptr;
}

ClassTable Database::OpenClassTable(int16_t classId) const
{
    if (!d->db || classId < 0 || classId >= d->db->Count()) {
        return {};
    }
    return ClassTable(d->db, d->db->GetTable(classId));
}

bool Database::EnsureIndex(int16_t classId, const std::wstring& column) const
{
    if (!d->db || classId < 0 || classId >= d->db->Count()) {
        return false;
    }
    const fdo::TableDef& def = d->db->Schema()[classId];
    const int index = def.IndexOf(column);
    if (index < 0) {
        return false;
    }
    // Names as the schema spells them, quoted: nothing from outside reaches the SQL text.
    const std::wstring& columnName = def[index].Name();
    const std::string sql = "CREATE INDEX IF NOT EXISTS " +
                            fdo::SqlFilter::QuoteIdentifier(def.Name() + L"_" + columnName + L"_idx") +
                            " ON " + fdo::SqlFilter::QuoteIdentifier(def.Name()) + " (" +
                            fdo::SqlFilter::QuoteIdentifier(columnName) + ")";
    return d->db->Execute(sql);
}

fdo::Database* Database::GetPooledConnection() const
{
    return d->db.get();
}

const SchemaInfo& Database::GetSchemaInfo() const
{
    return d->info;
}

DbVersions* Database::FeatureRepo() const
{
    return d->versions.get();
}

} // namespace kvo
