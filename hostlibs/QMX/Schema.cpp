/*
 * Builds the table layout of a model exchange file and applies it to a store. Definition assembles
 * the version table, the feature tables listed in kFeatureTables and the storage tables; Setup
 * passes the result to ApplySchema and then adds lookup indexes. Table names come from functions
 * that the reader classes call too, so both sides agree on them. StampVersion inserts through
 * DbObject and needs the version table to be there, so on a new store it comes after Setup.
 */
#include "QMX/Schema.h"

#include "QMX/DbObject.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/Table.h"

namespace qmx {

namespace {
using fdo::ColumnDef;
using fdo::DataType;
using fdo::TableDef;

TableDef table(const std::wstring& name, int classType)
{
    TableDef def(name, classType);
    // AddColumn gives the new column's index, which SetID takes; the identity column is therefore
    // the first one in each table built here.
    def.SetID(def.AddColumn(ColumnDef(DbObject::_ID(), DataType::Int64)));
    return def;
}

void add(TableDef& def, std::initializer_list<std::pair<const wchar_t*, DataType>> columns)
{
    for (const auto& [name, type] : columns) {
        def.AddColumn(ColumnDef(name, type));
    }
}

// The columns of a kind besides those of every feature table.
void addKindColumns(TableDef& def)
{
    // Chosen by exact table name. A kind without a branch, such as POINTS or SURFACES, keeps just
    // the shared columns.
    const std::wstring& n = def.Name();
    if (n == L"COVERAGES") {
        add(def, {{Feature::_PARENT_ID(), DataType::Text}, {Feature::_MATERIAL_ID(), DataType::Int64}});
    } else if (n == L"TREES") {
        add(def, {{L"HEIGHT", DataType::Double}, {L"CROWNDIAMETER", DataType::Double}});
    } else if (n == L"ROADS") {
        add(def, {{L"WIDTH", DataType::Double}, {L"LANES", DataType::Int64}});
    } else if (n == L"RAILS") {
        add(def, {{L"WIDTH", DataType::Double}});
    } else if (n == L"BUILDINGS") {
        add(def, {{L"ROOFHEIGHT", DataType::Double}});
    } else if (n == L"PIPES") {
        add(def, {{L"P_OUTER_DIAMETER_OR_WIDTH", DataType::Double}, {L"P_OUTER_HEIGHT", DataType::Double}});
    } else if (n == L"STRUCTS") {
        add(def, {{L"ST_DIAMETER_OR_WIDTH", DataType::Double},
                  {L"ST_LENGTH", DataType::Double},
                  {L"ST_HEIGHT", DataType::Double},
                  {L"ST_ROTATION", DataType::Double}});
    }
}

// Definition creates one table per entry and FeatureTables hands out the same array, so a new kind
// is added here, and its extra columns, if it has some, in addKindColumns under the same name.
const Schema::FeatureTable kFeatureTables[] = {
    {L"WATER_AREAS", 201}, {L"COVERAGES", 202}, {L"TREES", 203}, {L"POINTS", 204},  {L"ROADS", 205},
    {L"RAILS", 206},       {L"BUILDINGS", 208}, {L"PIPES", 209}, {L"STRUCTS", 210}, {L"SURFACES", 102},
};
} // namespace

const wchar_t* Schema::Version()
{
    return L"2.0";
}
const wchar_t* Schema::VersionTable()
{
    return L"QMX_VERSION";
}
const wchar_t* Schema::Textures()
{
    return L"TEXTURES";
}
const wchar_t* Schema::Models()
{
    return L"MODELS";
}
const wchar_t* Schema::Materials()
{
    return L"MATERIALS";
}
const wchar_t* Schema::Surfaces()
{
    return L"SURFACES";
}
const wchar_t* Schema::TinStorage()
{
    return L"SURFACE__qcvl_DATA";
}
const wchar_t* Schema::VersionColumn()
{
    return L"VERSION";
}

const Schema::FeatureTable* Schema::FeatureTables(int& count)
{
    // The division gives the number of entries, 10 for the present list, so the count follows when
    // the array changes.
    count = static_cast<int>(sizeof kFeatureTables / sizeof kFeatureTables[0]);
    return kFeatureTables;
}

fdo::DatabaseDef Schema::Definition(const fdo::CoordSys& cs)
{
    fdo::DatabaseDef schema;
    TableDef version = table(VersionTable(), 0);
    add(version, {{VersionColumn(), DataType::Text}});
    schema.Add(version);

    // Shared columns come first, then the geometry, then those of the kind. TREES, for example,
    // gets ID, five text columns, GEOMETRY, HEIGHT and CROWNDIAMETER.
    for (const FeatureTable& t : kFeatureTables) {
        TableDef def = table(t.name, t.classType);
        add(def, {{Feature::_NAME(), DataType::Text},
                  {Feature::_DESCRIPTION(), DataType::Text},
                  {Feature::_EXTERNAL_ID(), DataType::Text},
                  {Feature::_MODEL_URI(), DataType::Text},
                  {Feature::_MODEL_XFORM(), DataType::Text}});
        const int geometry =
            def.AddColumn(ColumnDef(Feature::_GEOMETRY(), DataType::Geometry).SetCoordSys(cs));
        def.SetGeom(geometry);
        addKindColumns(def);
        schema.Add(def);
    }

    TableDef textures = table(Textures(), 0);
    add(textures, {{L"NAME", DataType::Text}, {L"DATA", DataType::Blob}});
    schema.Add(textures);
    TableDef models = table(Models(), 0);
    // These names are spelled out again in the Models class, so a change has to be made in both
    // places.
    add(models, {{L"NAME", DataType::Text}, {L"DATA", DataType::Blob}, {L"MTL", DataType::Blob}});
    schema.Add(models);
    TableDef materials = table(Materials(), 0);
    add(materials, {{L"NAME", DataType::Text},
                    {L"MAP_DIFFUSE", DataType::Text},
                    {L"DIFFUSE", DataType::Text},
                    {L"OPACITY", DataType::Double}});
    schema.Add(materials);
    TableDef tin = table(TinStorage(), 0);
    // TinSurface finds these columns by the same names and writes one row per chunk, with COUNT as
    // the number of records in DATA.
    add(tin, {{L"SURFACE", DataType::Text},
              {L"KIND", DataType::Int64},
              {L"CHUNK", DataType::Int64},
              {L"COUNT", DataType::Int64},
              {L"DATA", DataType::Blob}});
    schema.Add(tin);
    return schema;
}

bool Schema::Setup(fdo::Database* db, const fdo::CoordSys& cs)
{
    // The null test comes first, so ApplySchema is reached only with a database.
    if (!db || !db->ApplySchema(Definition(cs))) {
        return false;
    }
    // Features find their models, corridors their regions and surfaces their TIN data by name.
    if (auto* sqlite = dynamic_cast<fdo::DatabaseSqlite*>(db)) {
        // The statements run in turn and stop at the first failure. IF NOT EXISTS lets Setup run
        // again on a store that has the indexes. Table and column names are written out here, so
        // renaming one in the layout means editing the SQL as well.
        return sqlite->Execute("CREATE INDEX IF NOT EXISTS MODELS_NAME_idx ON MODELS (NAME)") &&
               sqlite->Execute("CREATE INDEX IF NOT EXISTS COVERAGES_PARENT_idx ON COVERAGES (PARENT_ID)") &&
               sqlite->Execute(
                   "CREATE INDEX IF NOT EXISTS TIN_SURFACE_idx ON SURFACE__qcvl_DATA (SURFACE, KIND)");
    }
    // A store of another type counts as set up without these indexes.
    return true;
}

bool Schema::StampVersion(fdo::Database* db)
{
    DbObject version(db, VersionTable());
    // Insert gives -1 on failure, also when the version table is not found, and that becomes false
    // here.
    return version.Insert({{VersionColumn(), fdo::Value(Version())}}) > 0;
}

const wchar_t* Feature::_NAME()
{
    return L"NAME";
}
const wchar_t* Feature::_DESCRIPTION()
{
    return L"DESCRIPTION";
}
const wchar_t* Feature::_EXTERNAL_ID()
{
    return L"EXTERNAL_ID";
}
const wchar_t* Feature::_MODEL_URI()
{
    return L"MODEL_URI";
}
const wchar_t* Feature::_MODEL_XFORM()
{
    return L"MODEL_XFORM";
}
const wchar_t* Feature::_GEOMETRY()
{
    return L"GEOMETRY";
}
const wchar_t* Feature::_PARENT_ID()
{
    return L"PARENT_ID";
}
const wchar_t* Feature::_MATERIAL_ID()
{
    return L"MATERIAL_ID";
}

} // namespace qmx
