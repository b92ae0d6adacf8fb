/*
 * Builds the table definitions of a new model database from fixed system classes and a JSON
 * template. Both the built-in text and a template file pass through parse, which turns JSON
 * exceptions into a logged failure, and on to parseJson, which does the checking. Each run starts
 * from the system classes and an empty SchemaInfo, then adds one table per template class, with
 * the common columns ahead of the template's own. Column definitions go to the schema, while
 * display names and length marks go to the SchemaInfo. Both are ready for use only after load or
 * parse has returned true.
 */
#include "YMR_Data/SchemaTemplate.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/City.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/LogSources.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace kvo {

namespace {

using fdo::ColumnDef;
using fdo::DataType;
using fdo::TableDef;

// Starts every table, system or feature, with the same two columns: the 64-bit id, registered
// through the index AddColumn returns, and the unique GUID. Columns added later follow these.
TableDef withId(const std::wstring& name, int classType)
{
    TableDef def(name, classType);
    def.SetID(def.AddColumn(ColumnDef(DatabaseObject::_ID(), DataType::Int64)));
    def.AddColumn(ColumnDef(DatabaseObject::_GUID(), DataType::Text).SetUnique(true));
    return def;
}

void addText(TableDef& def, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* n : names) {
        def.AddColumn(ColumnDef(n, DataType::Text));
    }
}

void addDouble(TableDef& def, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* n : names) {
        def.AddColumn(ColumnDef(n, DataType::Double));
    }
}

// Matches the template's type names exactly, so "Double" is unknown. On false, type is left unset,
// and the caller must not use it.
bool typeOf(const std::string& name, DataType& type)
{
    static const std::pair<const char*, DataType> types[] = {
        {"integer", DataType::Int64}, {"double", DataType::Double},     {"text", DataType::Text},
        {"blob", DataType::Blob},     {"datetime", DataType::DateTime}, {"bool", DataType::Bool},
    };
    for (const auto& t : types) {
        if (name == t.first) {
            type = t.second;
            return true;
        }
    }
    return false;
}

} // namespace

// System classes carry class type 0. parseJson demands a type above 0 from template classes, which
// keeps the two kinds apart.
fdo::DatabaseDef SchemaTemplate::systemClasses()
{
    fdo::DatabaseDef schema;

    TableDef city = withId(L"City", 0);
    addText(city, {DatabaseObject::_Description()});
    // The geometry column is added like any other and then marked by its index. A table without
    // this call, such as the data source's, has no geometry registered.
    city.SetGeom(city.AddColumn(ColumnDef(City::_Geometry(), DataType::Geometry)));
    city.AddColumn(ColumnDef(City::_GenerateDateTime(), DataType::Text));
    city.AddColumn(ColumnDef(City::_CoordSysWkt(), DataType::Text));
    city.AddColumn(ColumnDef(City::_LengthUnit(), DataType::Int64));
    city.AddColumn(ColumnDef(City::_SkyType(), DataType::Int64));
    city.AddColumn(ColumnDef(City::_SkyTex(), DataType::Text));
    city.AddColumn(ColumnDef(City::_MaxTileSize(), DataType::Double).SetDefault(fdo::Value(1000.0)));
    city.AddColumn(ColumnDef(City::_DefaultTerrainStyle(), DataType::Text));
    schema.Add(city);

    TableDef source = withId(DataSource::ClassName(), 0);
    addText(source, {DataSource::_DataProviderGUID(), DataSource::_DateOfImport(), DataSource::_Name(),
                     DatabaseObject::_Description(), DataSource::_ConnectionString(),
                     DataSource::_TargetClassName(), DataSource::_SourceCS(), DataSource::_PosCS()});
    source.AddColumn(ColumnDef(DataSource::_AnchorType(), DataType::Int64));
    // Makes twelve columns, vector by vector: PositionX, PositionY, PositionZ, OffsetX and so on
    // to ScalingZ. The names are put together here, so a search for a full name such as "OffsetY"
    // will not find this place.
    for (const wchar_t* vec : {L"Position", L"Offset", L"Rotation", L"Scaling"}) {
        for (const wchar_t* axis : {L"X", L"Y", L"Z"}) {
            source.AddColumn(ColumnDef(std::wstring(vec) + axis, DataType::Double));
        }
    }
    source.AddColumn(ColumnDef(DataSource::_RenderPriority(), DataType::Int64));
    source.AddColumn(ColumnDef(DataSource::_Visibility(), DataType::Bool));
    addText(source, {DataSource::_Link(), DataSource::_ToolTip()});
    addDouble(source, {DataSource::_ToolTipProximityDistance()});
    addText(source, {DataSource::_Config()});
    schema.Add(source);

    TableDef layer = withId(Layer::ClassName(), 0);
    addText(layer, {Layer::_Name(), Layer::_ClassNames(), Layer::_NamePrefix()});
    schema.Add(layer);
    return schema;
}

// Expands the marker on the first call and keeps the result in a function-local static. The
// returned pointer therefore stays valid for later callers, and C++ guarantees that the
// initialisation runs once even with several threads.
const char* SchemaTemplate::builtInTemplate()
{
    // Every feature class has the columns of a feature with a 3D model.
    static const std::string text = [] {
        std::string t = builtInClasses();
        // A bare run of column objects with no comma at either end, because the text around each
        // marker supplies the commas. An extra comma here would make the whole template invalid
        // JSON.
        const std::string feature = R"({"name": "ModelVisible", "type": "bool"},
    {"name": "ModelTransform", "type": "text"}, {"name": "ModelSplit", "type": "bool"})";
        // The 9 is the length of "@FEATURE@" and must change with the marker. The search resumes
        // at the start of the inserted text, so the loop ends only because that text does not
        // contain the marker itself.
        for (size_t at = t.find("@FEATURE@"); at != std::string::npos; at = t.find("@FEATURE@", at)) {
            t.replace(at, 9, feature);
        }
        return t;
    }();
    return text.c_str();
}

// This text is not valid JSON until builtInTemplate has replaced the markers, so it must not be
// parsed directly. The two terrain classes, 102 and 104, have no marker and so lack the model
// columns; the classes from 201 to 211 all have it. "length" is set on measures such as SizeX and
// Height but not on Orientation, which is an angle. An edit here has to pass the same checks as a
// template file: unique class names, positive class types, known column types and no column name
// used twice in a class.
const char* SchemaTemplate::builtInClasses()
{
    return R"({"classes": [
  {"name": "TerrainSurfaces", "classType": 102, "displayName": "Terrain surfaces", "columns": [
    {"name": "Uri", "type": "text"}, {"name": "CSCode", "type": "text"},
    {"name": "CellsX", "type": "integer"}, {"name": "CellsY", "type": "integer"},
    {"name": "CellOrientation", "type": "text"}, {"name": "SurfaceType", "type": "integer"},
    {"name": "NumberOfTriangles", "type": "integer"}, {"name": "Name", "type": "text"},
    {"name": "MinZ", "type": "double", "length": true}, {"name": "MaxZ", "type": "double", "length": true}]},
  {"name": "TerrainTextures", "classType": 104, "displayName": "Terrain textures", "columns": [
    {"name": "Uri", "type": "text"}, {"name": "CSCode", "type": "text"},
    {"name": "CellsX", "type": "integer"}, {"name": "CellsY", "type": "integer"},
    {"name": "CellOrientation", "type": "text"}]},
  {"name": "WaterAreas", "classType": 201, "displayName": "Water areas", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"}]},
  {"name": "Coverages", "classType": 202, "displayName": "Coverages", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"},
    {"name": "CoverageType", "type": "text"}, {"name": "SmoothRadius", "type": "double", "length": true}]},
  {"name": "Trees", "classType": 203, "displayName": "Trees", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"},
    {"name": "Height", "type": "double", "length": true},
    {"name": "CrownDiameter", "type": "double", "length": true}]},
  {"name": "Points", "classType": 204, "displayName": "Points", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"}]},
  {"name": "Roads", "classType": 205, "displayName": "Roads", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"},
    {"name": "Width", "type": "double", "length": true}, {"name": "Lanes", "type": "integer"}]},
  {"name": "Railways", "classType": 206, "displayName": "Railways", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"},
    {"name": "Width", "type": "double", "length": true}]},
  {"name": "CityFurniture", "classType": 207, "displayName": "City furniture", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"}]},
  {"name": "Buildings", "classType": 208, "displayName": "Buildings", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@, {"name": "Name", "type": "text"},
    {"name": "RoofHeight", "type": "double", "length": true}, {"name": "RoofType", "type": "integer"}]},
  {"name": "Pipelines", "classType": 209, "displayName": "Pipelines", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@,
    {"name": "SizeX", "type": "double", "length": true},
    {"name": "SizeY", "type": "double", "length": true},
    {"name": "Name", "type": "text"}, {"name": "PipeType", "type": "integer"}]},
  {"name": "Structures", "classType": 210, "displayName": "Structures", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@,
    {"name": "SizeX", "type": "double", "length": true}, {"name": "SizeY", "type": "double", "length": true},
    {"name": "Orientation", "type": "double"}, {"name": "ConnectorType", "type": "integer"},
    {"name": "Height", "type": "double", "length": true}, {"name": "Name", "type": "text"}]},
  {"name": "PipeConnectors", "classType": 211, "displayName": "Pipe connectors", "columns": [
    {"name": "ModelUri", "type": "text"}, {"name": "ElevationOffset", "type": "double", "length": true},
    {"name": "ManualStyle", "type": "text"}, @FEATURE@,
    {"name": "SizeX", "type": "double", "length": true}, {"name": "SizeY", "type": "double", "length": true},
    {"name": "Orientation", "type": "double"}, {"name": "ConnectorType", "type": "integer"},
    {"name": "Height", "type": "double", "length": true}, {"name": "Name", "type": "text"}]}
]})";
}

// A file that opens but does not parse leaves two log lines: the precise reason from the parser,
// then the path, which the parser does not know.
bool SchemaTemplate::load(const std::wstring& path)
{
    if (path.empty()) {
        return parse(builtInTemplate());
    }
    std::ifstream in(W2U(path), std::ios::binary);
    if (!in) {
        KVO_LOG_ERROR(logsrc::SchemaTemplate, L"Cannot read the schema template " + path);
        return false;
    }
    std::ostringstream text;
    // An empty file yields an empty string, which is not JSON, so parse refuses it like any other
    // malformed template.
    text << in.rdbuf();
    if (!parse(text.str())) {
        KVO_LOG_ERROR(logsrc::SchemaTemplate, L"Not a valid schema template: " + path);
        return false;
    }
    return true;
}

// Catches what parseJson does not test for itself. A column with "type": 5 or "length": "yes"
// makes the library's value() throw a type error, which becomes a logged false here instead of
// reaching the caller.
bool SchemaTemplate::parse(const std::string& json)
{
    try {
        return parseJson(json);
    } catch (const nlohmann::json::exception& e) {
        KVO_LOG_ERROR(logsrc::SchemaTemplate, std::string("The schema template is malformed: ") + e.what());
        return false;
    }
}

// Stops at the first fault and does not roll back. After false, the schema still holds the system
// classes and the template classes read before the fault, so callers must go by the result.
bool SchemaTemplate::parseJson(const std::string& json)
{
    // Replaces what an earlier template left behind, so one object can parse several in turn. The
    // system classes go in first, which puts them ahead of the template's classes and takes their
    // names.
    m_schema = systemClasses();
    m_info.clear();
    // With exceptions switched off, a syntax error gives a discarded value, which the next test
    // catches together with a missing or wrongly typed class list.
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("classes") || !doc["classes"].is_array()) {
        KVO_LOG_ERROR(logsrc::SchemaTemplate, "The schema template has no class list");
        return false;
    }
    for (const auto& c : doc["classes"]) {
        // The object test must come first, since value() throws on anything else. A missing key
        // yields null, which fails the type test, so absent and wrongly typed entries are refused
        // alike.
        if (!c.is_object() || !c.value("name", nlohmann::json()).is_string() ||
            !c.value("classType", nlohmann::json()).is_number_integer()) {
            KVO_LOG_ERROR(logsrc::SchemaTemplate,
                          "A class of the schema template lacks its name or class type");
            return false;
        }
        const std::wstring name = U2W(c["name"].get<std::string>());
        const int type = c["classType"].get<int>();
        if (type <= 0) {
            KVO_LOG_ERROR(logsrc::SchemaTemplate, L"Class " + name + L" has no feature class type");
            return false;
        }
        // With the id and GUID, the common part comes to ten columns: three texts, the geometry
        // and four bounds follow. For Buildings, ModelUri is therefore the eleventh column.
        TableDef def = withId(name, type);
        for (const wchar_t* column :
             {DatabaseObject::_Description(), CityObject::_ExternalID(), CityObject::_DataSourceID()}) {
            def.AddColumn(ColumnDef(column, DataType::Text));
        }
        def.SetGeom(def.AddColumn(ColumnDef(CityObject::_Geometry(), DataType::Geometry)));
        for (const wchar_t* column :
             {CityObject::_MinX(), CityObject::_MinY(), CityObject::_MaxX(), CityObject::_MaxY()}) {
            def.AddColumn(ColumnDef(column, DataType::Double));
        }
        // A class without "columns" is valid and gets the common columns alone.
        for (const auto& col : c.value("columns", nlohmann::json::array())) {
            // Set only when typeOf succeeds. The short-circuit order matters: value() is called
            // only on an object, and a failed test leaves the function before dataType is read.
            DataType dataType;
            if (!col.is_object() || !col.value("name", nlohmann::json()).is_string() ||
                !typeOf(col.value("type", std::string()), dataType)) {
                KVO_LOG_ERROR(logsrc::SchemaTemplate,
                              L"A column of class " + name + L" lacks its name or a known type");
                return false;
            }
            const std::wstring columnName = U2W(col["name"].get<std::string>());
            // A negative index means the name is already taken. As the common columns are in the
            // table by now, a template column that repeats one of them is refused too.
            if (def.AddColumn(ColumnDef(columnName, dataType)) < 0) {
                KVO_LOG_ERROR(logsrc::SchemaTemplate,
                              L"Column " + columnName + L" of class " + name + L" is given twice");
                return false;
            }
            // Recorded only once the column has been accepted. A missing "length" counts as false,
            // and the flag is not checked against the column's type.
            if (col.value("length", false)) {
                m_info.setUnitOfLength(name, columnName);
            }
        }
        // Refuses a repeated class name, and equally a template class called City, since the
        // system classes are already in the schema.
        if (m_schema.Add(def) < 0) {
            KVO_LOG_ERROR(logsrc::SchemaTemplate, L"Class " + name + L" is given twice");
            return false;
        }
        // Optional: a missing or non-text display name is passed over without an error, and
        // SchemaInfo::displayName then answers with the class name.
        if (c.contains("displayName") && c["displayName"].is_string()) {
            m_info.setDisplayName(name, U2W(c["displayName"].get<std::string>()));
        }
    }
    return true;
}

} // namespace kvo
