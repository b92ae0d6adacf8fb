#include "core_api/Import/DataImporter.h"

#include "core_api/Import/DataImportConfig.h"
#include "core_api/Import/ResourceSwap.h"
#include "core_api/Import/SourceDigest.h"
#include "core_api/LogSources.h"

#include "FdoBridge/Cursor.h"
#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/SqlFilter.h"
#include "FdoBridge/Table.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Generator/TileCacheUpdater.h"

#include <QFile>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/once.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <random>
#include <utility>

namespace kvo::api {

namespace {
const wchar_t* const kPlaceholder = L"<to be replaced>";
// Source rows from which a first run into an empty class is written as a load.
const int64_t kSmallestLoad = 50000;

boost::once_flag importLockOnce = BOOST_ONCE_INIT;
boost::recursive_mutex* importLock = nullptr;

// The lock of all imports of the process; made once, never destroyed.
boost::recursive_mutex& theImportLock()
{
    boost::call_once(importLockOnce, [] { importLock = new boost::recursive_mutex(); });
    return *importLock;
}

// Leaving the run in any way resumes the updater.
class UpdaterPause
{
public:
    UpdaterPause() { kvo::TileCacheUpdater::Instance().pauseUpdateThread(true); }
    ~UpdaterPause() { kvo::TileCacheUpdater::Instance().resumeUpdateThread(); }
};

// True when the class holds no rows (false too when that cannot be read).
bool holdsNoRows(fdo::DatabaseSqlite& db, const std::wstring& table)
{
    std::vector<std::vector<fdo::Value>> rows;
    return db.Select("SELECT EXISTS (SELECT 1 FROM " + fdo::SqlFilter::QuoteIdentifier(table) + ")", {},
                     rows) &&
           rows.size() == 1 && rows[0].size() == 1 && rows[0][0].AsInt() == 0;
}

// Rolls the run's transaction back unless it was committed. A load (into a class that holds no
// rows) writes its new pages once where the store can (DatabaseSqlite::BeginLoad).
class RunTransaction
{
public:
    RunTransaction(kvo::CityObject& objects, fdo::DatabaseSqlite* load)
        : m_objects(objects), m_open(load ? load->BeginLoad() : objects.beginBulk())
    {
    }
    ~RunTransaction()
    {
        if (m_open) {
            m_objects.endBulk(false);
        }
    }
    bool open() const { return m_open; }
    bool commit()
    {
        m_open = false;
        return m_objects.endBulk(true);
    }

private:
    kvo::CityObject& m_objects;
    bool m_open;
};

// Flushes the file system that holds folder: the bytes and names of the files written below it
// reach the disk. One syncfs cost 30-50 ms after an import of 1,000 buildings (one file each), a
// flush per file (eight side by side) 140-250 ms; it also flushes whatever else is pending there.
bool syncFileSystem(const std::wstring& folder)
{
    const int fd = ::open(QFile::encodeName(QString::fromStdWString(folder)).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Deletes the staging folder unless it was taken over.
class StagingFolder
{
public:
    explicit StagingFolder(std::wstring& path) : m_path(path) {}
    ~StagingFolder()
    {
        if (!m_path.empty()) {
            kvo::File::DeleteFolder(m_path, true);
            m_path.clear();
        }
    }

private:
    std::wstring& m_path;
};

// A re-import looks every written object up by external id; without an index each lookup
// reads the whole class.
void ensureExternalIdIndex(kvo::Database* db, const std::wstring& className)
{
    if (db) {
        db->EnsureIndex(db->GetClassID(className), kvo::CityObject::_ExternalID());
    }
}

// The plan-box columns, in the order of the corners of DataImporter::m_writtenBox.
const wchar_t* const* boxColumns()
{
    static const wchar_t* const columns[] = {kvo::CityObject::_MinX(), kvo::CityObject::_MinY(),
                                             kvo::CityObject::_MaxX(), kvo::CityObject::_MaxY()};
    return columns;
}

// True when writing value would leave stored as it is: same kind and same value. Doubles are
// compared bit for bit, so that a sign of zero is written too; a kind that the column's
// affinity converts counts as a change, which costs a write and nothing else.
bool sameStored(const fdo::Value& value, const fdo::Value& stored)
{
    if (value.kind() != stored.kind()) {
        return false;
    }
    if (value.kind() == fdo::Value::Kind::Real) {
        const double a = value.AsReal();
        const double b = stored.AsReal();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    return fdo::Value::Compare(value, stored) == 0;
}

// The box of the corner values (MinX, MinY, MaxX, MaxY); empty when one of them is missing, as
// CityObject::queryExtent gives it.
ymr::BBox2d writtenExtent(const double (&corners)[4])
{
    if (std::isnan(corners[0]) || std::isnan(corners[1]) || std::isnan(corners[2]) ||
        std::isnan(corners[3])) {
        return ymr::BBox2d();
    }
    return ymr::makeBox2d(corners[0], corners[1], corners[2], corners[3]);
}

// Adds a row of the objects digest: every value in column order, digested in one call, into sum
// (rows are summed, so their order does not matter) and the digest of its external id to ids.
// False when the row has no external id.
template <typename ValueAt>
bool digestRow(int columns, ValueAt valueAt, int externalId, std::string& bytes, uint64_t& sum,
               std::vector<uint64_t>& ids)
{
    // Per-value calls cost more than the digest itself: the bytes go into a buffer that only
    // grows, through a cursor.
    size_t used = 0;
    const auto room = [&bytes, &used](size_t size) {
        if (used + size > bytes.size()) {
            bytes.resize(std::max(2 * bytes.size(), used + size + 256));
        }
        char* at = &bytes[used];
        used += size;
        return at;
    };
    const auto put = [&room](const void* data, size_t size) { std::memcpy(room(size), data, size); };
    for (int i = 0; i < columns; ++i) {
        const fdo::Value& v = valueAt(i);
        *room(1) = static_cast<char>(v.kind());
        switch (v.kind()) {
        case fdo::Value::Kind::Int: {
            const int64_t x = v.AsInt();
            put(&x, sizeof(x));
            break;
        }
        case fdo::Value::Kind::Real: {
            const double x = v.AsReal();
            put(&x, sizeof(x));
            break;
        }
        case fdo::Value::Kind::Text: {
            const wchar_t* text = v.Text().c_str(); // up to a first null, as the reader's text ends
            const uint64_t length = std::wcslen(text);
            put(&length, sizeof(length));
            put(text, length * sizeof(wchar_t));
            break;
        }
        case fdo::Value::Kind::Blob: {
            const uint64_t length = v.Blob().size();
            put(&length, sizeof(length));
            put(v.Blob().data(), v.Blob().size());
            break;
        }
        default:
            break;
        }
    }
    Digest64 one;
    one.addBulk(bytes.data(), used);
    sum += one.value();
    const fdo::Value& id = valueAt(externalId);
    if (id.IsNull()) {
        return false;
    }
    Digest64 idDigest;
    idDigest.add(static_cast<uint64_t>(id.kind()));
    if (id.kind() == fdo::Value::Kind::Text) {
        // As add(AsText()) would, without the copy.
        const wchar_t* text = id.CachedStringPtr();
        const size_t length = std::wcslen(text);
        idDigest.add(static_cast<uint64_t>(length));
        idDigest.add(text, length * sizeof(wchar_t));
    } else {
        idDigest.add(id.AsText());
    }
    ids.push_back(idDigest.value());
    return true;
}

// The objects digest of count rows from their sum and their external ids' digests; empty when
// two rows share an external id.
std::string digestOfRows(uint64_t count, uint64_t sum, std::vector<uint64_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
        return std::string();
    }
    Digest64 all;
    all.add(sum);
    all.add(count);
    return std::to_string(count) + ':' + all.hex();
}

// The stamp of a class's rows: a random text that a run writes beside its rows, and that
// triggers on the class delete at any later insert, update or delete of a row, whoever writes
// (another program, an undo, a merge brought in by the repository). A re-import whose stored
// stamp is still there knows the rows are as it left them without reading them. The table is
// the file's own: it never enters a model repository, whose copies would not carry the triggers'
// history.
const char* const kStampTable = "ymr_local_stamps";

// The triggers of a class as sqlite_master keeps them: name and statement.
std::vector<std::pair<std::string, std::string>> stampTriggers(const std::wstring& table)
{
    const std::string name = kvo::W2U(table);
    std::vector<std::pair<std::string, std::string>> triggers;
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
        const std::string trigger = std::string("ymr_local_stamp_") + name + "_" + event;
        triggers.emplace_back(
            trigger, "CREATE TRIGGER " + fdo::SqlFilter::QuoteIdentifier(kvo::U2W(trigger)) + " AFTER " +
                         event + " ON " + fdo::SqlFilter::QuoteIdentifier(table) + " BEGIN DELETE FROM " +
                         kStampTable + " WHERE class = " + fdo::SqlFilter::QuoteLiteral(name) + "; END");
    }
    return triggers;
}

// True when the stamp table and the class's three triggers are there, each trigger as written
// here: a table made again loses its triggers, and its rows could then change unseen.
bool stampWatched(fdo::DatabaseSqlite& db, const std::wstring& table)
{
    const auto triggers = stampTriggers(table);
    std::vector<std::vector<fdo::Value>> rows;
    if (!db.Select("SELECT name, sql FROM sqlite_master WHERE name IN (?, ?, ?, ?)",
                   {fdo::Value(kvo::U2W(triggers[0].first)), fdo::Value(kvo::U2W(triggers[1].first)),
                    fdo::Value(kvo::U2W(triggers[2].first)), fdo::Value(kvo::U2W(kStampTable))},
                   rows)) {
        return false;
    }
    size_t found = 0;
    bool hasTable = false;
    for (const auto& row : rows) {
        if (row.size() != 2 || row[0].kind() != fdo::Value::Kind::Text ||
            row[1].kind() != fdo::Value::Kind::Text) {
            return false;
        }
        const std::string name = kvo::W2U(row[0].AsText());
        if (name == kStampTable) {
            hasTable = true;
            continue;
        }
        const std::string sql = kvo::W2U(row[1].AsText());
        const auto same = [&](const auto& t) { return t.first == name && t.second == sql; };
        if (std::none_of(triggers.begin(), triggers.end(), same)) {
            return false;
        }
        ++found;
    }
    return hasTable && found == triggers.size();
}

// The file's schema version, which SQLite moves at every change of the schema; empty when it
// cannot be read.
std::string schemaVersion(fdo::DatabaseSqlite& db)
{
    std::vector<std::vector<fdo::Value>> rows;
    if (!db.Select("PRAGMA schema_version", {}, rows) || rows.size() != 1 || rows[0].size() != 1 ||
        rows[0][0].kind() != fdo::Value::Kind::Int) {
        return std::string();
    }
    return std::to_string(rows[0][0].AsInt());
}

// The class's stamp with the schema version it stands for; empty when there is none or the class
// is not watched. A table made again with its rows put back and its triggers as before (as tools
// change a table's layout) keeps the stamp though no trigger saw its rows: the version tells.
std::string readStamp(fdo::DatabaseSqlite& db, const std::wstring& table)
{
    std::vector<std::vector<fdo::Value>> rows;
    if (!stampWatched(db, table) ||
        !db.Select(std::string("SELECT stamp FROM ") + kStampTable + " WHERE class = ?", {fdo::Value(table)},
                   rows) ||
        rows.size() != 1 || rows[0].size() != 1 || rows[0][0].kind() != fdo::Value::Kind::Text) {
        return std::string();
    }
    const std::string version = schemaVersion(db);
    return version.empty() ? std::string() : kvo::W2U(rows[0][0].AsText()) + '.' + version;
}

// Writes a new stamp for the class (and its triggers when missing): last in the run's
// transaction, after every write of its rows. Gives it as readStamp does; empty when it could
// not be written.
std::string renewStamp(fdo::DatabaseSqlite& db, const std::wstring& table)
{
    std::random_device random;
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
    if (!db.Execute(std::string("CREATE TABLE IF NOT EXISTS ") + kStampTable +
                    " (class TEXT PRIMARY KEY, stamp TEXT NOT NULL)")) {
        return std::string();
    }
    if (!stampWatched(db, table)) {
        for (const auto& trigger : stampTriggers(table)) {
            if (!db.Execute("DROP TRIGGER IF EXISTS " +
                            fdo::SqlFilter::QuoteIdentifier(kvo::U2W(trigger.first))) ||
                !db.Execute(trigger.second)) {
                return std::string();
            }
        }
    }
    if (!db.Execute(std::string("INSERT OR REPLACE INTO ") + kStampTable + " (class, stamp) VALUES (?, ?)",
                    {fdo::Value(table), fdo::Value(kvo::U2W(text))})) {
        return std::string();
    }
    const std::string version = schemaVersion(db);
    return version.empty() ? std::string() : text + ('.' + version);
}

// An index of one column as the store and Database::EnsureIndex make them.
struct ColumnIndex
{
    std::wstring name;
    std::wstring column;
    bool unique = false;
};

// The statement that makes a one-column index, as sqlite_master keeps it unless ifNotExists.
std::string indexStatement(bool unique, bool ifNotExists, const std::wstring& name, const std::wstring& table,
                           const std::wstring& column)
{
    return std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
           (ifNotExists ? "IF NOT EXISTS " : "") + fdo::SqlFilter::QuoteIdentifier(name) + " ON " +
           fdo::SqlFilter::QuoteIdentifier(table) + " (" + fdo::SqlFilter::QuoteIdentifier(column) + ")";
}

// Takes the indexes of an empty class off while a first import fills it: each is then built once
// from the whole rows (uniqueness checked then) instead of taking every row one by one. Only
// indexes of one column whose statement is the one the store and EnsureIndex write go, so that
// they come back exactly as they were; none when the class holds rows or they cannot be read.
std::vector<ColumnIndex> takeIndexesOff(fdo::DatabaseSqlite& db, const std::wstring& table)
{
    if (!holdsNoRows(db, table)) {
        return {};
    }
    std::vector<std::vector<fdo::Value>> rows;
    const std::string quotedTable = fdo::SqlFilter::QuoteIdentifier(table);
    if (!db.Select("SELECT il.name, il.\"unique\", ii.name, m.sql FROM pragma_index_list(?) il "
                   "JOIN pragma_index_info(il.name) ii JOIN sqlite_master m ON m.type = 'index' AND "
                   "m.name = il.name WHERE il.origin = 'c' AND il.partial = 0 AND "
                   "(SELECT count(*) FROM pragma_index_info(il.name)) = 1",
                   {fdo::Value(table)}, rows)) {
        return {};
    }
    std::vector<ColumnIndex> taken;
    for (const auto& row : rows) {
        if (row.size() != 4 || row[0].kind() != fdo::Value::Kind::Text ||
            row[2].kind() != fdo::Value::Kind::Text || row[3].kind() != fdo::Value::Kind::Text) {
            continue;
        }
        ColumnIndex index{row[0].AsText(), row[2].AsText(), row[1].AsInt() != 0};
        if (kvo::U2W(indexStatement(index.unique, false, index.name, table, index.column)) !=
            row[3].AsText()) {
            continue;
        }
        if (!db.Execute("DROP INDEX " + fdo::SqlFilter::QuoteIdentifier(index.name))) {
            break;
        }
        taken.push_back(std::move(index));
    }
    return taken;
}

// Puts the indexes that takeIndexesOff took back on table; the one that cannot be made (a unique
// column holds a value twice), null when all are back.
const ColumnIndex* putIndexesBack(fdo::DatabaseSqlite& db, const std::wstring& table,
                                  const std::vector<ColumnIndex>& indexes)
{
    for (const ColumnIndex& index : indexes) {
        // An index that the run made again meanwhile (a schema applied again) is no failure.
        if (!db.Execute(indexStatement(index.unique, true, index.name, table, index.column))) {
            return &index;
        }
    }
    return nullptr;
}

// The external id of the first row written that repeats an earlier row's value of the column:
// the object whose insert the unique index would have refused. Null when there is none.
fdo::Value firstRepeat(fdo::DatabaseSqlite& db, const fdo::TableDef& def, const std::wstring& column)
{
    const int externalId = def.IndexOf(kvo::CityObject::_ExternalID());
    if (externalId < 0 || def.ID() < 0) {
        return fdo::Value::Null();
    }
    const std::string id = fdo::SqlFilter::QuoteIdentifier(def[def.ID()].Name());
    const std::string value = fdo::SqlFilter::QuoteIdentifier(column);
    std::vector<std::vector<fdo::Value>> rows;
    if (!db.Select("SELECT e FROM (SELECT " + fdo::SqlFilter::QuoteIdentifier(def[externalId].Name()) +
                       " AS e, " + id + " AS i, row_number() OVER (PARTITION BY " + value + " ORDER BY " +
                       id + ") AS k FROM " + fdo::SqlFilter::QuoteIdentifier(def.Name()) + " WHERE " + value +
                       " IS NOT NULL) WHERE k = 2 ORDER BY i LIMIT 1",
                   {}, rows) ||
        rows.size() != 1 || rows[0].size() != 1) {
        return fdo::Value::Null();
    }
    return rows[0][0];
}

// A plan box as text that gives back its exact corners.
std::string stampedBoxText(const ymr::BBox2d& box)
{
    std::string text;
    for (const double x : {box.min[0], box.min[1], box.max[0], box.max[1]}) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        text += hex;
    }
    return text;
}

bool stampedBoxFromText(const std::string& text, ymr::BBox2d& box)
{
    if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    double corners[4];
    for (int i = 0; i < 4; ++i) {
        const uint64_t bits = std::stoull(text.substr(static_cast<size_t>(i) * 16, 16), nullptr, 16);
        std::memcpy(&corners[i], &bits, sizeof bits);
    }
    box.min[0] = corners[0];
    box.min[1] = corners[1];
    box.max[0] = corners[2];
    box.max[1] = corners[3];
    return true;
}

// What a run records for the next: "input|objects" and, when the class got a stamp,
// "|stamp:box" (the objects' plan box).
struct RecordedRun
{
    std::string input;
    std::string objects;
    std::string stamp;
    ymr::BBox2d box;
};

RecordedRun parseRecordedRun(const std::string& text)
{
    RecordedRun run;
    const size_t first = text.find('|');
    if (first == std::string::npos) {
        return run;
    }
    run.input = text.substr(0, first);
    const size_t second = text.find('|', first + 1);
    run.objects =
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) {
        const std::string rest = text.substr(second + 1);
        const size_t colon = rest.find(':');
        if (colon != std::string::npos && colon > 0 && stampedBoxFromText(rest.substr(colon + 1), run.box)) {
            run.stamp = rest.substr(0, colon);
        }
    }
    return run;
}

// True when a value written into the column is read back as it stands, by SQLite's column
// affinities for the types the store declares: numbers into text columns, texts into numeric
// ones, reals into integer or numeric ones and NaN (stored as null) are not; an unset column
// reads as null only without a default.
bool storedAsWritten(const fdo::ColumnDef& column, const fdo::Value& value)
{
    using fdo::DataType;
    const DataType type = column.Type();
    switch (value.kind()) {
    case fdo::Value::Kind::Empty:
        return column.Default().IsNull();
    case fdo::Value::Kind::Null:
    case fdo::Value::Kind::Blob:
        return true;
    case fdo::Value::Kind::Int:
        return type != DataType::Double && type != DataType::Text;
    case fdo::Value::Kind::Real:
        return (type == DataType::Double || type == DataType::Blob) && !std::isnan(value.AsReal());
    case fdo::Value::Kind::Text:
        return type == DataType::Text || type == DataType::Blob;
    }
    return false;
}

bool isSafeRelativeName(const std::wstring& name)
{
    if (name.empty() || name[0] == L'/' || name[0] == L'\\') {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of(L"/\\", start);
        const std::wstring part =
            name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part == L"..") {
            return false;
        }
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}
} // namespace

DataImporter::DataImporter(const DataImportConfig* config_) : config(config_) {}

std::wstring DataImporter::InvalidMark(const std::wstring& dataSourceGuid)
{
    return L"INVALID:" + dataSourceGuid;
}

std::shared_ptr<kvo::SRSCoordSys> DataImporter::sourceCS() const
{
    return config->srcCS();
}

std::shared_ptr<kvo::SRSCoordSys> DataImporter::targetCS() const
{
    return config->database ? config->database->GetCoordinateSystem() : nullptr;
}

bool DataImporter::setup()
{
    if (!config || !config->isComplete()) {
        return false;
    }
    if (!config->sourceAvailable()) {
        KVO_LOG_ERROR(logsrc::DataImporter, L"Failed to access source data. Aborting import.");
        return false;
    }
    const double offsetZ = std::isnan(config->offset[2]) ? 0.0 : config->offset[2];
    heightsFixed = !std::isnan(config->position[2]) || offsetZ != 0.0;
    tf = std::make_shared<kvo::CompositeTransform>();
    placementTf = std::make_shared<kvo::CompositeTransform>();
    return getTfs(targetCS(), tf, placementTf);
}

void DataImporter::fail(const std::wstring& reason) const
{
    KVO_LOG_ERROR(logsrc::DataImporter, reason);
    m_failed = true;
}

void DataImporter::skipRow(const std::wstring& what)
{
    noteChange(what);
    ++m_skipped;
}

void DataImporter::noteChange(const std::wstring& what)
{
    KVO_LOG_WARN(logsrc::DataImporter, what);
    // A source that refuses every row would otherwise fill the notes with copies of one reason.
    static const size_t kKept = 20;
    if (m_notes.size() < kKept) {
        m_notes.push_back(what);
    }
}

bool DataImporter::execute(bool commit)
{
    m_cancelled = false;
    m_failed = false;
    m_skipped = 0;
    m_notes.clear();
    if (!setup()) {
        return false;
    }
    const std::wstring folder = config->getAbsResourcePath();
    if (!config->isInsideModelResources(folder)) {
        KVO_LOG_ERROR(logsrc::DataImporter,
                      L"The data source's resource folder is not inside the model's resources. "
                      L"Aborting import.");
        return false;
    }
    UpdaterPause pause;
    boost::lock_guard<boost::recursive_mutex> lock(theImportLock());
    return runLocked(commit);
}

bool DataImporter::runLocked(bool commit)
{
    const std::wstring guid = config->dataSourceGuid;
    const fdo::Expression sourceFilter = kvo::CityObject::CreateFilterByDataSourceID(guid);
    kvo::CityObject objects(config->database, config->targetClassName);
    if (!objects.isValid()) {
        KVO_LOG_ERROR(logsrc::DataImporter,
                      L"The target class '" + config->targetClassName + L"' does not exist.");
        return false;
    }

    // One transaction for the whole run: a failure, a cancel or an exception rolls the marks,
    // the new objects and the removals back together.
    auto* db = dynamic_cast<fdo::DatabaseSqlite*>(config->database->GetPooledConnection());
    const fdo::TableDef* classDef = objects.tableDef();
    // A first run into an empty class writes its pages once, outside the log (a load); leaving the
    // log and going back to it cost about ten flushes, more than a small run's pages cost to write
    // twice (1,000 and 10,000 buildings: 5 MB at most, no faster as a load).
    const int64_t sourceRows = sourceRowCount();
    const bool load = db && classDef && (sourceRows < 0 || sourceRows >= kSmallestLoad) &&
                      holdsNoRows(*db, classDef->Name());
    RunTransaction transaction(objects, load ? db : nullptr);
    if (!transaction.open()) {
        KVO_LOG_ERROR(logsrc::DataImporter, L"Could not start the import transaction. Aborting import.");
        return false;
    }

    ymr::BBox2d runArea = area;
    replaceFilter.Reset();
    m_skippedUnchanged = false;

    // An unchanged source whose objects are as its last import left them would be read, mapped
    // and compared row by row only to change nothing: the run ends here with the counts a full
    // run would give (every object taken over). The source's files are read on a worker while
    // this thread reads the objects; the objects pass stops once the files tell they changed.
    std::vector<std::wstring> files;
    const std::string settings = settingsDigest(objects, files);
    const std::string& stored = config->importDigest;
    std::atomic<bool> filesChanged{false};
    std::future<std::string> filesDigest;
    // Taken before the digest starts: a digest that overlaps the run's reading of the source is
    // recorded only if no write reached the files meanwhile.
    const std::vector<FileState> statesBefore =
        settings.empty() ? std::vector<FileState>() : fileStates(files);
    if (!settings.empty()) {
        filesDigest = std::async(std::launch::async, [&files, &stored, &settings, &filesChanged] {
            Digest64 digest;
            for (const std::wstring& file : files) {
                if (!addFileDigest(digest, file)) {
                    filesChanged = true;
                    return std::string();
                }
            }
            std::string hex = digest.hex();
            filesChanged = stored.compare(0, settings.size() + hex.size(), settings + hex) != 0;
            return hex;
        });
    }
    // Contents that change while the run reads them must not be recorded as the ones it read:
    // waited for before the source is read, or checked against the states taken before.
    const auto input = [&filesDigest, &settings]() -> std::string {
        if (!filesDigest.valid()) {
            return std::string();
        }
        const std::string files = filesDigest.get();
        return files.empty() ? std::string() : settings + files;
    };
    std::string inputNow;
    bool digestLater = false;
    const RecordedRun recorded = parseRecordedRun(stored);
    if (!settings.empty() && !recorded.objects.empty() && stored.compare(0, settings.size(), settings) == 0) {
        // The class's stamp, when it is still the recorded one, stands in for reading the objects.
        const bool stamped =
            db && classDef && !recorded.stamp.empty() && readStamp(*db, classDef->Name()) == recorded.stamp;
        ymr::BBox2d box = recorded.box;
        const std::string digest =
            stamped ? recorded.objects : objectsDigest(objects, sourceFilter, box, filesChanged, true);
        inputNow = input();
        if (!digest.empty() && !inputNow.empty() && recorded.input == inputNow &&
            recorded.objects == digest) {
            // Read through: the class gets a stamp for the next run.
            std::string renewed;
            if (!stamped && db && classDef) {
                const std::string stamp = renewStamp(*db, classDef->Name());
                renewed = stamp.empty() ? stored
                                        : inputNow + '|' + digest + '|' + stamp + ':' + stampedBoxText(box);
            }
            kvo::GitRepoUndo* repo = config->database->FeatureRepo();
            if (commit && repo && !repo->CommitUndoOp("Commit imported data.")) {
                KVO_LOG_ERROR(logsrc::DataImporter,
                              L"Could not record the import's undo step; the data source is as it was.");
                return false;
            }
            if (!transaction.commit()) {
                KVO_LOG_ERROR(logsrc::DataImporter,
                              L"Could not commit the import; the data source is as it was.");
                return false;
            }
            if (!renewed.empty()) {
                config->importDigest = renewed;
            }
            updatedCount += static_cast<uint64_t>(std::stoull(digest.substr(0, digest.find(':'))));
            runArea.add(box);
            area = runArea;
            m_skippedUnchanged = true;
            KVO_LOG_INFO(logsrc::DataImporter,
                         L"The source and its objects are unchanged since the last import.");
            return true;
        }
    } else {
        // Nothing to compare before the rows: the worker digests the files while this thread
        // imports them (on a first import the digest took as long as a tenth of the run).
        digestLater = filesDigest.valid();
    }
    // The earlier ids mean something only during this run.
    struct ForgetEarlier
    {
        DataImporter& importer;
        ~ForgetEarlier()
        {
            std::vector<int64_t>().swap(importer.m_earlier);
            std::vector<bool>().swap(importer.m_takenOver);
        }
    } forgetEarlier{*this};
    std::fill(std::begin(m_writtenBox), std::end(m_writtenBox), std::nan(""));
    m_writtenBoxKnown = true;
    if (!readEarlier(objects, sourceFilter)) {
        KVO_LOG_ERROR(logsrc::DataImporter, L"Could not read the earlier objects. Aborting import.");
        return false;
    }
    if (!m_earlier.empty()) {
        const auto missing = [](double corner) { return std::isnan(corner); };
        if (std::any_of(std::begin(m_writtenBox), std::end(m_writtenBox), missing)) {
            m_writtenBoxKnown = false;
        }
        runArea.add(m_writtenBoxKnown ? writtenExtent(m_writtenBox) : objects.queryExtent(&sourceFilter));
        ensureExternalIdIndex(config->database, config->targetClassName);
        fdo::ExprBuilder(replaceFilter)
            .SubExpression(kvo::CityObject::CreateFilterByExternalID(fdo::Value(kPlaceholder)))
            .SubExpression(sourceFilter)
            .BooleanOp(fdo::ExprBuilder::And);
    }

    // New resources go to a staging folder beside the old one, which they replace on success.
    // One that a committed run left (it crashed before the exchange) is put in place first.
    const std::wstring folder = config->getAbsResourcePath();
    const std::wstring filesPath = config->database->FilesPath();
    const std::wstring marked = folder.compare(0, filesPath.size(), filesPath) == 0
                                    ? folder.substr(filesPath.size(), folder.size() - filesPath.size() - 1)
                                    : std::wstring();
    if (marked.empty() || ResourceSwap::FinishPending(*config->database, true).count(marked) != 0) {
        KVO_LOG_ERROR(
            logsrc::DataImporter,
            L"The resources of an earlier import of the data source are not in place yet. Aborting import.");
        return false;
    }
    const std::wstring staging = folder.substr(0, folder.size() - 1) + L".staging/";
    kvo::File::DeleteFolder(staging, true);
    m_staging = staging;
    m_stagingMade = false;
    StagingFolder stagingGuard(m_staging);

    struct ForgetInserted
    {
        InsertedDigest& digest;
        ~ForgetInserted() { digest = InsertedDigest(); }
    } forgetInserted{m_inserted};
    // A run that ends otherwise rolls the removal of the indexes back with its rows.
    const std::vector<ColumnIndex> indexesOff = db && classDef && m_earlier.empty()
                                                    ? takeIndexesOff(*db, classDef->Name())
                                                    : std::vector<ColumnIndex>();
    m_inserted.on = (!inputNow.empty() || digestLater) && m_earlier.empty();
    // A run that only adds rows writes them several to a statement; whatever ends the run ends
    // the batch (its rows written before any other statement, the commit too).
    struct InsertBatch
    {
        fdo::DatabaseSqlite* db;
        ~InsertBatch()
        {
            if (db) {
                db->EndInsertBatch();
            }
        }
    } insertBatch{db && classDef && m_earlier.empty() && db->BeginInsertBatch(classDef->Name()) ? db
                                                                                                : nullptr};

    const uint64_t inserted0 = insertedCount, updated0 = updatedCount, removed0 = removedCount;
    auto undoCounts = [&] { insertedCount = inserted0, updatedCount = updated0, removedCount = removed0; };
    bool ok = false;
    try {
        ok = impl();
    } catch (...) {
        undoCounts();
        throw;
    }
    if (!ok || m_cancelled || m_failed) {
        undoCounts();
        if (m_cancelled) {
            KVO_LOG_INFO(logsrc::DataImporter, L"Import cancelled; the data source is as it was.");
        } else {
            KVO_LOG_ERROR(logsrc::DataImporter, L"Import failed; the data source is as it was.");
        }
        return false;
    }
    if (insertBatch.db && !std::exchange(insertBatch.db, nullptr)->EndInsertBatch()) {
        undoCounts();
        fail(L"Could not write an imported object.");
        KVO_LOG_ERROR(logsrc::DataImporter, L"Import failed; the data source is as it was.");
        return false;
    }
    if (const ColumnIndex* refused =
            indexesOff.empty() ? nullptr : putIndexesBack(*db, classDef->Name(), indexesOff)) {
        // Said as the insert that the index would have refused says it.
        undoCounts();
        const fdo::Value id = firstRepeat(*db, *classDef, refused->column);
        fail(id.IsNull() ? std::wstring(L"Could not write an imported object.")
                         : L"Could not write the imported object '" + id.AsText() + L"'.");
        KVO_LOG_ERROR(logsrc::DataImporter, L"Import failed; the data source is as it was.");
        return false;
    }

    if (replaceFilter.NumOps() != 0 && m_skipped > 0) {
        const std::wstring kept =
            std::to_wstring(m_skipped) +
            L" source rows were skipped; the data source's earlier objects that this run "
            L"did not write again are kept.";
        KVO_LOG_WARN(logsrc::DataImporter, kept);
        m_notes.push_back(kept);
    } else if (replaceFilter.NumOps() != 0) {
        const int64_t n = removeLeftovers(objects);
        if (n < 0) {
            undoCounts();
            KVO_LOG_ERROR(logsrc::DataImporter,
                          L"Could not remove the earlier objects; the data source is as it was.");
            return false;
        }
        removedCount += static_cast<uint64_t>(n);
    }
    // A crash after the commit leaves the staged resources to the next open or import, which the
    // mark (in the commit) and the token file (in the staged folder) tell what to finish.
    ResourceSwap swap;
    if (m_stagingMade && (!db || !swap.mark(*db, filesPath, marked))) {
        undoCounts();
        KVO_LOG_ERROR(logsrc::DataImporter,
                      L"Could not mark the imported resources; the data source is as it was.");
        return false;
    }
    // The undo step belongs to the run's transaction: written after it, it could wait behind
    // another process's import and be lost while the objects stay.
    kvo::GitRepoUndo* repo = config->database->FeatureRepo();
    if (commit && repo && !repo->CommitUndoOp("Commit imported data.")) {
        undoCounts();
        KVO_LOG_ERROR(logsrc::DataImporter,
                      L"Could not record the import's undo step; the data source is as it was.");
        return false;
    }
    if (digestLater) {
        // A write that lands while the worker reads the file fails the digest itself; the states
        // tell either way, so the reason is logged whichever of the two saw it first.
        inputNow = input();
        if (!(fileStates(files) == statesBefore)) {
            KVO_LOG_INFO(logsrc::DataImporter,
                         L"The source changed during the import; the next import reads it again.");
            inputNow.clear();
        }
    }
    // What the next run compares with; only a run that noted nothing can be stood in for.
    std::string digest;
    if (!inputNow.empty() && m_notes.empty() && m_skipped == 0) {
        ymr::BBox2d box;
        const std::atomic<bool> never{false};
        std::string objectsNow;
        if (m_inserted.on) {
            objectsNow = insertedDigest();
            // Only this run's rows carry the source's id: what it wrote is their box.
            box = m_writtenBoxKnown ? writtenExtent(m_writtenBox) : objects.queryExtent(&sourceFilter);
        } else {
            objectsNow = objectsDigest(objects, sourceFilter, box, never);
        }
        if (!objectsNow.empty()) {
            digest = inputNow + '|' + objectsNow;
            const std::string stamp = db && classDef ? renewStamp(*db, classDef->Name()) : std::string();
            if (!stamp.empty()) {
                digest += '|' + stamp + ':' + stampedBoxText(box);
            }
        }
    }
    // The rows that name the staged resources must not reach the disk before the resources do.
    if (m_stagingMade && !syncFileSystem(m_staging)) {
        undoCounts();
        KVO_LOG_ERROR(logsrc::DataImporter,
                      L"Could not write the imported resources to disk; the data source is as it was.");
        return false;
    }
    if (!transaction.commit()) {
        undoCounts();
        KVO_LOG_ERROR(logsrc::DataImporter, L"Could not commit the import; the data source is as it was.");
        return false;
    }
    config->importDigest = digest;

    // The database holds the new objects: the staged resources take the old folder's place. The
    // mark keeps the staged folder from here on, whatever ends the run.
    if (!m_stagingMade) {
        kvo::File::DeleteFolder(folder, true);
    } else {
        m_staging.clear();
        ok = swap.complete(*db, [this](ResourceSwapStep step) { swapStepReached(step); });
    }

    runArea.add(m_writtenBoxKnown ? writtenExtent(m_writtenBox) : objects.queryExtent(&sourceFilter));
    area = runArea;
    return ok;
}

bool DataImporter::sourceDigest(Digest64&, std::vector<std::wstring>&) const
{
    return false;
}

std::string DataImporter::settingsDigest(const kvo::CityObject& objects,
                                         std::vector<std::wstring>& files) const
{
    Digest64 digest;
    if (!sourceDigest(digest, files)) {
        return std::string();
    }
    // What else decides the rows: the configuration (mapping, placement, coordinate systems,
    // filter), the model's coordinate system and the target class's columns.
    kvo::Dom json(kvo::Dom::Object);
    config->toJson(json);
    digest.add(kvo::DomWriterJson::ToString(json));
    const std::shared_ptr<kvo::SRSCoordSys> target = targetCS();
    digest.add(target ? target->GetWkt() : std::wstring());
    const fdo::TableDef* def = objects.tableDef();
    if (!def) {
        return std::string();
    }
    digest.add(def->Name());
    for (int i = 0; i < def->ColumnCount(); ++i) {
        digest.add((*def)[i].Name());
        digest.add(static_cast<uint64_t>((*def)[i].Type()));
    }
    return digest.hex();
}

namespace {

// The objects digest of some of the rows, before the parts are joined.
struct DigestPart
{
    bool ok = false;
    uint64_t count = 0;
    uint64_t sum = 0;
    std::vector<uint64_t> ids; // external ids are compared by digest, where a collision can only
                               // make two ids look shared (and the run then reads the source)
    double box[4] = {};
    bool boxKnown = false;
};

DigestPart digestRows(fdo::Table& table, const fdo::Expression& filter, const std::atomic<bool>& stop)
{
    DigestPart part;
    const fdo::TableDef& def = table.Def();
    const int externalId = def.IndexOf(kvo::CityObject::_ExternalID());
    int corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = def.IndexOf(boxColumns()[i]);
    }
    if (externalId < 0) {
        return part;
    }
    table.SelectColumns(nullptr, 0);
    std::unique_ptr<fdo::Cursor> cursor = table.OpenCursor(&filter);
    if (!cursor) {
        return part;
    }
    part.boxKnown = std::count(std::begin(corners), std::end(corners), -1) == 0;
    std::string bytes;
    while (const fdo::Row* row = cursor->Next()) {
        if (part.count % 1024 == 0 && stop) {
            return part;
        }
        const auto valueAt = [row](int i) -> const fdo::Value& { return row->Get(i); };
        ++part.count;
        if (!digestRow(row->Count(), valueAt, externalId, bytes, part.sum, part.ids)) {
            return part;
        }
        for (int i = 0; i < 4 && part.boxKnown; ++i) {
            const fdo::Value& c = row->Get(corners[i]);
            if (!c.IsNumber()) {
                part.boxKnown = false;
                break;
            }
            const double x = c.AsReal();
            part.box[i] = part.count == 1 ? x : (i < 2 ? std::min(part.box[i], x) : std::max(part.box[i], x));
        }
    }
    // A cursor that stops early on an error ends as if at the end.
    part.ok = cursor->Error().empty();
    return part;
}

// The filter and "id <= last" (or "id > last").
fdo::Expression idRange(const fdo::Expression& filter, const std::wstring& idColumn, int64_t last, bool upTo)
{
    fdo::Expression range;
    fdo::ExprBuilder(range)
        .SubExpression(filter)
        .Identifier(idColumn)
        .Constant(fdo::Value(last))
        .CmpOp(upTo ? fdo::ExprBuilder::LessOrEqual : fdo::ExprBuilder::Greater)
        .BooleanOp(fdo::ExprBuilder::And);
    return range;
}

// The smallest or largest id of a class; false when it has none.
bool endId(fdo::DatabaseSqlite& db, const fdo::TableDef& def, bool largest, int64_t& id)
{
    std::vector<std::vector<fdo::Value>> rows;
    const std::string column = fdo::SqlFilter::QuoteIdentifier(def[def.ID()].Name());
    if (!db.Select(std::string("SELECT ") + (largest ? "max(" : "min(") + column + ") FROM " +
                       fdo::SqlFilter::QuoteIdentifier(def.Name()),
                   {}, rows) ||
        rows.size() != 1 || rows[0].size() != 1 || rows[0][0].kind() != fdo::Value::Kind::Int) {
        return false;
    }
    id = rows[0][0].AsInt();
    return true;
}

} // namespace

std::string DataImporter::objectsDigest(kvo::CityObject& objects, const fdo::Expression& sourceFilter,
                                        ymr::BBox2d& box, const std::atomic<bool>& stop,
                                        bool twoThreads) const
{
    const kvo::ClassTable table = config->database->OpenClassTable(objects.classId());
    if (!table || table->Def().ID() < 0) {
        return std::string();
    }
    const fdo::TableDef& def = table->Def();
    // Rows from the first id to the middle one are read here, the others by a reader
    // connection on another thread; a class of few rows is read here whole.
    auto* db = dynamic_cast<fdo::DatabaseSqlite*>(config->database->GetPooledConnection());
    int64_t first = 0, last = 0;
    twoThreads = twoThreads && db && db->TransactionDepth() == 1 && endId(*db, def, false, first) &&
                 endId(*db, def, true, last) && last - first >= 20000;
    std::vector<DigestPart> parts;
    if (twoThreads) {
        const int64_t middle = first + (last - first) / 2;
        const fdo::Expression upper = idRange(sourceFilter, def[def.ID()].Name(), middle, false);
        const int16_t classId = objects.classId();
        const kvo::Database& source = *config->database;
        std::future<DigestPart> other = std::async(std::launch::async, [&source, &upper, &stop, classId] {
            kvo::Database reader;
            if (!reader.OpenReader(source)) {
                return DigestPart();
            }
            const kvo::ClassTable readerTable = reader.OpenClassTable(classId);
            return readerTable ? digestRows(*readerTable, upper, stop) : DigestPart();
        });
        parts.push_back(digestRows(*table, idRange(sourceFilter, def[def.ID()].Name(), middle, true), stop));
        parts.push_back(other.get());
    } else {
        parts.push_back(digestRows(*table, sourceFilter, stop));
    }
    DigestPart all;
    all.ok = true;
    all.boxKnown = true;
    for (DigestPart& part : parts) {
        if (!part.ok || stop) {
            return std::string();
        }
        for (int i = 0; i < 4 && part.count > 0; ++i) {
            const double x = part.box[i];
            all.box[i] = all.count == 0 ? x : (i < 2 ? std::min(all.box[i], x) : std::max(all.box[i], x));
        }
        all.boxKnown = all.boxKnown && (part.count == 0 || part.boxKnown);
        all.count += part.count;
        all.sum += part.sum;
        all.ids.insert(all.ids.end(), part.ids.begin(), part.ids.end());
    }
    const std::string digest = digestOfRows(all.count, all.sum, all.ids);
    if (!digest.empty() && all.count > 0) {
        box = all.boxKnown ? writtenExtent(all.box) : objects.queryExtent(&sourceFilter);
    }
    return digest;
}

void DataImporter::digestInserted(const kvo::CityObject& object)
{
    const fdo::TableDef* def = object.tableDef();
    const fdo::Row& row = object.currentRow();
    static const std::wstring externalIdName(kvo::CityObject::_ExternalID()); // made once per process
    const int externalId = def ? def->IndexOf(externalIdName) : -1;
    if (!def || def->ID() < 0 || externalId < 0 || row.Count() != def->ColumnCount()) {
        m_inserted.on = false;
        return;
    }
    for (int i = 0; i < def->ColumnCount(); ++i) {
        if (!storedAsWritten((*def)[i], row.Get(i))) {
            m_inserted.on = false;
            return;
        }
    }
    // An unset column reads back as null.
    static const fdo::Value null = fdo::Value::Null();
    const auto valueAt = [&row](int i) -> const fdo::Value& {
        const fdo::Value& v = row.Get(i);
        return v.IsEmpty() ? null : v;
    };
    ++m_inserted.count;
    m_inserted.on =
        digestRow(def->ColumnCount(), valueAt, externalId, m_rowBytes, m_inserted.sum, m_inserted.ids);
}

std::string DataImporter::insertedDigest()
{
    return digestOfRows(m_inserted.count, m_inserted.sum, m_inserted.ids);
}

bool DataImporter::readEarlier(kvo::CityObject& objects, const fdo::Expression& sourceFilter)
{
    const kvo::ClassTable table = config->database->OpenClassTable(objects.classId());
    if (!table || table->Def().ID() < 0) {
        return false;
    }
    const fdo::TableDef& def = table->Def();
    std::vector<int> columns{def.ID()};
    for (int i = 0; i < 4; ++i) {
        columns.push_back(def.IndexOf(boxColumns()[i]));
    }
    if (std::count(columns.begin(), columns.end(), -1) != 0) {
        m_writtenBoxKnown = false; // the extent query knows what a class without a box gives
        columns.resize(1);
    }
    // One pass reads what the run needs of the earlier objects; the plan-box columns are
    // small, the geometry is not read.
    table->SelectColumns(columns.data(), static_cast<int>(columns.size()));
    std::unique_ptr<fdo::Cursor> cursor = table->OpenCursor(&sourceFilter);
    table->SelectColumns(nullptr, 0);
    if (!cursor) {
        return false;
    }
    const int64_t count = objects.queryCount(&sourceFilter);
    m_earlier.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    while (const fdo::Row* row = cursor->Next()) {
        m_earlier.push_back(row->ID());
        for (size_t i = 1; i < columns.size() && m_writtenBoxKnown; ++i) {
            addToBox(static_cast<int>(i) - 1, row->Get(columns[i]));
        }
    }
    // A cursor that stops early on an error ends as if at the end: the count tells.
    if (count < 0 || m_earlier.size() != static_cast<size_t>(count)) {
        return false;
    }
    m_takenOver.assign(m_earlier.size(), false);
    return true;
}

void DataImporter::addToBox(int corner, const fdo::Value& value)
{
    if (value.IsNull() || !m_writtenBoxKnown) {
        return;
    }
    if (!value.IsNumber()) {
        m_writtenBoxKnown = false; // ordered as SQL orders mixed kinds: leave it to the query
        return;
    }
    const double x = value.AsReal();
    double& box = m_writtenBox[corner];
    if (std::isnan(box) || (corner < 2 ? x < box : x > box)) {
        box = x;
    }
}

bool DataImporter::takeOver(kvo::CityObject& object, const fdo::Value& externalId)
{
    const kvo::ClassTable table = config->database->OpenClassTable(object.classId());
    if (!table) {
        return false;
    }
    *replaceFilter.ConstantAt(0) = externalId;
    // The rows the filter matches hold this external id already; writing it again would only
    // rewrite their entries in the external-id index.
    const int externalIdColumn = table->Def().IndexOf(kvo::CityObject::_ExternalID());
    const fdo::Row& values = object.row();
    // Only the columns to be written are compared, so only they are read.
    std::vector<int> compared;
    for (int i = 0; i < values.Count(); ++i) {
        if (i != externalIdColumn && !values.Get(i).IsEmpty()) {
            compared.push_back(i);
        }
    }
    std::vector<size_t> taken;
    std::vector<int64_t> changed;
    {
        table->SelectColumns(compared.data(), static_cast<int>(compared.size()));
        std::unique_ptr<fdo::Cursor> cursor = table->OpenCursor(&replaceFilter);
        table->SelectColumns(nullptr, 0);
        while (const fdo::Row* stored = cursor ? cursor->Next() : nullptr) {
            // Rows inserted by this run match too, and so do the ones taken over already.
            const auto it = std::lower_bound(m_earlier.begin(), m_earlier.end(), stored->ID());
            const auto index = static_cast<size_t>(it - m_earlier.begin());
            if (it == m_earlier.end() || *it != stored->ID() || m_takenOver[index]) {
                continue;
            }
            taken.push_back(index);
            for (int i : compared) {
                if (!sameStored(values.Get(i), stored->Get(i))) {
                    changed.push_back(stored->ID());
                    break;
                }
            }
        }
    }
    if (taken.empty()) {
        return false;
    }
    if (changed.empty()) {
        object.clearSetValues();
    } else {
        const bool externalIdSet = object.isSet(kvo::CityObject::_ExternalID());
        object.clearSetValue(kvo::CityObject::_ExternalID());
        // Only the set values are written; the others stay earlier values, inside the box already.
        fdo::Value corners[4];
        for (int i = 0; i < 4; ++i) {
            const int column = table->Def().IndexOf(boxColumns()[i]);
            corners[i] = column >= 0 ? values.Get(column) : fdo::Value();
        }
        fdo::Expression filter;
        if (changed.size() == 1) {
            filter = object.idFilter(changed[0]);
        } else {
            fdo::ExprBuilder(filter).Identifier(table->Def()[table->Def().ID()].Name()).InIds(changed);
        }
        if (object.update(&filter) < 0) {
            // As an update that fails: the object becomes a new row, the earlier ones go.
            if (externalIdSet) {
                object.setValue(kvo::CityObject::_ExternalID(), externalId);
            }
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            addToBox(i, corners[i]);
        }
    }
    for (size_t index : taken) {
        m_takenOver[index] = true;
    }
    updatedCount += taken.size();
    return true;
}

int64_t DataImporter::removeLeftovers(kvo::CityObject& objects)
{
    const fdo::TableDef* def = objects.tableDef();
    if (!def || def->ID() < 0) {
        return -1;
    }
    // Bounded chunks keep the bound id list small whatever the size of the data source.
    const size_t chunk = 10000;
    int64_t removed = 0;
    std::vector<int64_t> ids;
    for (size_t i = 0; i <= m_earlier.size(); ++i) {
        if (i < m_earlier.size() && !m_takenOver[i]) {
            ids.push_back(m_earlier[i]);
        }
        if (!ids.empty() && (ids.size() == chunk || i == m_earlier.size())) {
            fdo::Expression filter;
            fdo::ExprBuilder(filter).Identifier((*def)[def->ID()].Name()).InIds(std::move(ids));
            ids.clear();
            const int64_t n = objects.remove(&filter);
            if (n < 0) {
                return -1;
            }
            removed += n;
        }
    }
    return removed;
}

void DataImporter::commit(kvo::CityObject& object)
{
    // The columns by index, looked up once per class: this runs for every row. A schema read
    // again may put another class's definition at a freed one's address: the name and the column
    // count tell them apart.
    const fdo::TableDef* def = object.tableDef();
    if (def != m_commitDef ||
        (def && (def->ColumnCount() != m_commitColumnCount || def->Name() != m_commitClass))) {
        m_commitDef = def;
        m_commitClass = def ? def->Name() : std::wstring();
        m_commitColumnCount = def ? def->ColumnCount() : 0;
        m_commitColumns[0] = def ? def->IndexOf(kvo::CityObject::_DataSourceID()) : -1;
        for (int i = 0; i < 4; ++i) {
            m_commitColumns[i + 1] = def ? def->IndexOf(boxColumns()[i]) : -1;
        }
    }
    if (fdo::Value* slot = object.setValueSlot(m_commitColumns[0])) {
        slot->SetString(config->dataSourceGuid);
    } else {
        object.setDataSourceID(config->dataSourceGuid.c_str());
    }
    if (replaceFilter.NumOps() != 0) {
        const fdo::Value externalId = object.getValue(kvo::CityObject::_ExternalID());
        if (!externalId.IsNull() && takeOver(object, externalId)) {
            return;
        }
    }
    if (object.insert() > 0) {
        ++insertedCount;
        if (m_inserted.on) {
            digestInserted(object);
        }
        // The inserted values are the current row now.
        for (int i = 0; i < 4; ++i) {
            addToBox(i, object.currentRow().Get(m_commitColumns[i + 1]));
        }
    } else {
        const fdo::Value id = object.getValue(kvo::CityObject::_ExternalID());
        fail(id.IsNull() || id.IsEmpty() ? std::wstring(L"Could not write an imported object.")
                                         : L"Could not write the imported object '" + id.AsText() + L"'.");
    }
}

namespace {

fdo::DatabaseSqlite* elementConnection(const DataImportConfig* config)
{
    return dynamic_cast<fdo::DatabaseSqlite*>(config->database ? config->database->GetPooledConnection()
                                                               : nullptr);
}

} // namespace

bool DataImporter::beginElement()
{
    fdo::DatabaseSqlite* db = elementConnection(config);
    if (m_element || !db || !db->Execute("SAVEPOINT import_element")) {
        return false;
    }
    ElementMark mark;
    mark.inserted = insertedCount;
    mark.updated = updatedCount;
    mark.takenOver = m_takenOver;
    std::copy(std::begin(m_writtenBox), std::end(m_writtenBox), std::begin(mark.writtenBox));
    mark.writtenBoxKnown = m_writtenBoxKnown;
    mark.digestOn = m_inserted.on;
    mark.digestCount = m_inserted.count;
    mark.digestSum = m_inserted.sum;
    m_element = std::move(mark);
    return true;
}

void DataImporter::endElement(bool keep)
{
    if (!m_element) {
        return;
    }
    fdo::DatabaseSqlite* db = elementConnection(config);
    if (!keep) {
        if (db && db->Execute("ROLLBACK TO import_element")) {
            insertedCount = m_element->inserted;
            updatedCount = m_element->updated;
            m_takenOver = std::move(m_element->takenOver);
            std::copy(std::begin(m_element->writtenBox), std::end(m_element->writtenBox),
                      std::begin(m_writtenBox));
            m_writtenBoxKnown = m_element->writtenBoxKnown;
            m_inserted.on = m_element->digestOn;
            m_inserted.ids.resize(std::min<size_t>(m_inserted.ids.size(), m_element->digestCount));
            m_inserted.count = m_element->digestCount;
            m_inserted.sum = m_element->digestSum;
        } else {
            fail(L"The rows of an element that failed could not be taken back.");
        }
    }
    if (db) {
        db->Execute("RELEASE import_element");
    }
    m_element.reset();
}

bool DataImporter::geoTransform(kvo::GeometryBuffer& geometry) const
{
    if (heightsFixed && !geometry.is3d()) {
        // 2D geometry gets height 0 before the placement moves it.
        kvo::GeometryBuffer flat;
        flat.setType(geometry.type(), true);
        for (size_t i = 0; i < geometry.parts().size(); ++i) {
            std::vector<kvo::GeometryBuffer::Point> points = geometry.parts()[i];
            for (auto& p : points) {
                p.z = 0.0;
            }
            const auto& groups = geometry.partGroups();
            flat.addPart(std::move(points), i < groups.size() ? groups[i] : 0);
        }
        geometry = std::move(flat);
    }
    return !tf || tf->applyTo(geometry);
}

double DataImporter::scale(double value) const
{
    const auto& cs = config->srcCS();
    return cs ? value * cs->GetUnitScale() : value;
}

void DataImporter::internalResourceName(const std::wstring& name, std::wstring& relPath,
                                        std::wstring& absPath) const
{
    relPath.clear();
    absPath.clear();
    if (!isSafeRelativeName(name)) {
        KVO_LOG_ERROR(logsrc::DataImporter, L"Refused resource name '" + name + L"'.");
        return;
    }
    const std::wstring folder = m_staging.empty() ? std::wstring(config->getAbsResourcePath()) : m_staging;
    // A run's staging folder is checked and made once, not once per resource.
    if (m_staging.empty() || !m_stagingMade) {
        if (!config->isInsideModelResources(folder)) {
            return;
        }
        m_stagingMade = kvo::File::CheckCreateDirectory(folder) && !m_staging.empty();
    }
    relPath = std::wstring(config->getResourcePath()) + name;
    absPath = folder + name;
}

} // namespace kvo::api
