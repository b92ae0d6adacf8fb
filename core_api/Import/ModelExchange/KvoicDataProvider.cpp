/*
 * Opens a file through the SQLite provider, checks its schema version, and offers an import
 * configuration for each table that passes the filters. fileConnect drives the work: the version
 * check comes before the walk over the tables, so a file that fails it yields one message and no
 * configuration. A configuration receives the connection string and table name, not the handle
 * opened here.
 */
#include "core_api/Import/ModelExchange/KvoicDataProvider.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/ModelExchange/KvoicDataImportConfig.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/DbHandle.h"
#include "FdoBridge/ExprBuilder.h"
#include "QMX/Schema.h"
#include "YMR_Core/File.h"
#include "YMR_Data/Database.h"

namespace kvo::api {

namespace {
const wchar_t* const kProvider = L"OSGeo.SQLite";

// True when the class holds no row.
bool isEmpty(fdo::Database* db, int index)
{
    fdo::Table* table = db->GetTable(index);
    // A missing table and a negative count both pass as empty, so the caller skips such a table.
    return !table || table->Count(nullptr) <= 0;
}

// True when the file's "COVERAGES" hold render regions of corridors (rows with a parent).
bool coveragesHaveParents(fdo::Database* db)
{
    fdo::Table* coverages = db->GetTable(db->Schema().IndexOf(L"COVERAGES"));
    if (!coverages || coverages->Def().Name() != L"COVERAGES") {
        return false;
    }
    fdo::Expression filter;
    // The calls build the filter operand first: PARENT_ID, then the null test, then its negation.
    // One row with a parent is enough for true.
    fdo::ExprBuilder(filter).Identifier(L"PARENT_ID").IsNull().UnaryLogicalOp(fdo::ExprBuilder::Not);
    return coverages->Count(&filter) > 0;
}
} // namespace

bool KvoicDataProvider::HasSupportedVersion(fdo::Database* db, bool& hasVersion)
{
    // Set before the first return, so the caller can rely on it after a failure too.
    hasVersion = false;
    const int index = db ? db->Schema().IndexOf(qmx::Schema::VersionTable()) : -1;
    fdo::Table* table = index >= 0 ? db->GetTable(index) : nullptr;
    const fdo::Row* row = table ? table->GetRow(1) : nullptr;
    if (!row) {
        return false;
    }
    // A false result from here on means a version that does not match, not a missing one;
    // fileConnect picks its message by this.
    hasVersion = true;
    const int column = table->Def().IndexOf(qmx::Schema::VersionColumn());
    const fdo::Value& version = row->Get(column);
    // The kind is tested before the text is read, so a version stored as a number or null counts
    // as unsupported.
    return version.kind() == fdo::Value::Kind::Text && version.AsText() == qmx::Schema::Version();
}

void KvoicDataProvider::fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                                    MessageEnumerator& messages) const
{
    const std::wstring path = file ? file : L"";
    const std::wstring connection = fdo::MakeConnectionString(kProvider, path);
    fdo::DbHandle db(fdo::DbPool::GetConnection(connection, kProvider, L"", false));
    if (!db) {
        const std::wstring text = L"The file could not be opened as a QMX file: " + path;
        messages(text.c_str());
        return;
    }
    bool hasVersion = false;
    if (!HasSupportedVersion(db.get(), hasVersion)) {
        const std::wstring text = hasVersion ? std::wstring(L"QMX schema version is not supported")
                                             : L"The file is no QMX file: " + path;
        messages(text.c_str());
        return;
    }
    std::shared_ptr<kvo::SRSCoordSys> modelCS =
        model && model->Db() ? model->Db()->GetCoordinateSystem() : nullptr;
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const fdo::TableDef& def = schema[i];
        // The order matters for cost: the parent query runs only for names containing COVERAGES,
        // and rows are counted only for tables that have a geometry.
        if (def.Name().find(L"__qcvl_") != std::wstring::npos ||
            (def.Name().find(L"COVERAGES") != std::wstring::npos && coveragesHaveParents(db.get())) ||
            def.IndexOfGeom() < 0 || isEmpty(db.get(), i)) {
            continue;
        }
        auto config = std::make_shared<KvoicDataImportConfig>(model);
        config->connectionString = connection;
        config->sourceFdoFeatureClassName = def.Name();
        config->sourceFdoProviderName = kProvider;
        // Geom() is used without a check because tables lacking a geometry column were skipped
        // above.
        config->sourceCoordSys = IDataProvider::CheckCS(&def.Geom()->GetCoordSys(), modelCS.get());
        config->name = kvo::File::BaseName(path) + L" - " + def.Name();
        config->setupDefaults();
        // A false answer from the callback stops the remaining tables and also skips the log entry
        // below.
        if (!configs(config)) {
            return;
        }
    }
    IDataProvider::LogFileConnect(path.c_str(), kvo::UXRWaypoint());
}

void KvoicDataProvider::getExtensions(kvo::IEnumerate<const wchar_t*>& out) const
{
    out(L".qmx");
}

} // namespace kvo::api
