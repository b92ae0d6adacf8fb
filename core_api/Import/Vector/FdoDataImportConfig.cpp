/*
 * Holds the settings that tie an FDO source to a target class, and loads, saves and resolves them.
 * The connection string, provider name and configuration string open a pooled connection in srcDb;
 * srcTable looks up the feature class in that connection's schema and keeps a copy. The checks on
 * the source and the generated mapping script work from this copy, which is fetched again once one
 * of the texts it was fetched for changes. Settings are read from a Dom or from a property bag
 * with the text form of the mappings, and are written as a Dom. The target class decides which
 * importer runs.
 */
#include "core_api/Import/Vector/FdoDataImportConfig.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/Vector/ContourDataImporter.h"
#include "core_api/Import/Vector/FdoDataImporter.h"
#include "core_api/Import/Vector/FdoToJsTranslator.h"
#include "core_api/LogSources.h"

#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Expression.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/PropertyBag.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"

#include <cwchar>
#include <cwctype>

namespace kvo::api {

// A pointer to a literal is set before dynamic initializers run, and the registration below,
// itself one of those, relies on that.
const wchar_t* const FdoDataImportConfig::PROVIDER_GUID = L"KVO_FDO_CFG";

namespace {
const std::wstring kFilePrefix = L"File=";
const std::wstring kDefaultFilePrefix = L"DefaultFileLocation=";

// The key of the connection string that names the file: "File" or "DefaultFileLocation".
std::wstring fileKey(const std::wstring& connection)
{
    // Only the start of the string counts: "File=a.shp;X=1" is file based, "X=1;File=a.shp" is
    // not. The empty result is what the callers take as "not file based".
    if (kvo::StringUtils::StartsWith(connection, kFilePrefix, true)) {
        return L"File";
    }
    if (kvo::StringUtils::StartsWith(connection, kDefaultFilePrefix, true)) {
        return L"DefaultFileLocation";
    }
    return {};
}

// Registered when the library loads.
[[maybe_unused]] const bool fdoKindRegistered =
    DataImportConfig::RegisterKind(FdoDataImportConfig::PROVIDER_GUID, [](const CoreCityModel* model) {
        return std::make_shared<FdoDataImportConfig>(model);
    });
} // namespace

// --- SrcExpr ---------------------------------------------------------------------------------

void FdoDataImportConfig::SrcExpr::encode(kvo::Dom& member) const
{
    member = kvo::Dom(kvo::Dom::Object);
    member[L"expression"] = kvo::Dom(expression);
    // A unit without an abbreviation leaves "uom" out, and decode reads the missing member back as
    // Unknown.
    if (const wchar_t* abbr = kvo::UnitConverter::UnitToEnglishAbbr(uom)) {
        member[L"uom"] = kvo::Dom(std::wstring(abbr));
    }
}

bool FdoDataImportConfig::SrcExpr::decode(const kvo::Dom& member)
{
    // Both fields are overwritten even when the result is false, so a caller must not count on the
    // old values after a failure.
    expression = member[L"expression"].asString();
    const std::wstring abbr = member[L"uom"].asString();
    uom = abbr.empty() ? kvo::Unit::Unknown : kvo::UnitConverter::EnglishAbbrToUnit(abbr.c_str());
    return member[L"expression"].isString();
}

void FdoDataImportConfig::SrcExpr::decode(const std::wstring& text)
{
    // Splitting at the last semicolon keeps earlier ones in the expression: "a;b;3" gives the
    // expression "a;b" and unit 3.
    const size_t semicolon = text.rfind(L';');
    if (semicolon == std::wstring::npos) {
        expression = text;
        return;
    }
    expression = text.substr(0, semicolon);
    const std::wstring tail = text.substr(semicolon + 1);
    // A whole number only; anything else is no unit.
    wchar_t* end = nullptr;
    // An empty tail skips the parse and leaves end null, so "a;" ends up as 12. For "a;3x" the
    // parse stops at the x, *end is not 0, and the unit is 12 as well.
    const long long n = tail.empty() ? 12 : std::wcstoll(tail.c_str(), &end, 10);
    long long unit = (end && *end == 0) ? n : 12;
    // The clamp keeps the cast below within 0..12: "a;-4" gives 0 and "a;99" gives 12. A number
    // too large for long long saturates in wcstoll and so also ends at 12.
    unit = unit < 0 ? 0 : (unit > 12 ? 12 : unit);
    uom = static_cast<kvo::Unit>(unit);
}

void FdoDataImportConfig::SrcExpr::setAttribute(const wchar_t* attribute)
{
    // The builder makes the name an identifier node, so it is not parsed as expression text. A
    // null attribute counts as an empty name, and uom stays as it was.
    fdo::Expression e;
    fdo::ExprBuilder(e).Identifier(attribute ? attribute : L"");
    expression = e.ToString();
}

// --- Configuration -----------------------------------------------------------------------------

FdoDataImportConfig::FdoDataImportConfig(const CoreCityModel* model_) : DataImportConfig(model_) {}

bool FdoDataImportConfig::isComplete() const
{
    // The base's check comes first, and each check returns at once, so incompleteWhy tells of the
    // first thing that is missing.
    if (!DataImportConfig::isComplete()) {
        return false;
    }
    if (sourceFdoFeatureClassName.empty()) {
        incompleteWhy = L"The configuration names no feature class of the source.";
        return false;
    }
    if (sourceFdoProviderName.empty()) {
        incompleteWhy = L"The configuration names no FDO provider for the source.";
        return false;
    }
    return true;
}

bool FdoDataImportConfig::sourceAvailable() const
{
    return srcTable()->ColumnCount() > 0;
}

const wchar_t* FdoDataImportConfig::detectCoordSysWktInSource() const
{
    // srcTable gives an empty definition rather than null, so only the geometry column needs a
    // check.
    const fdo::TableDef* table = srcTable();
    return table->Geom() ? table->Geom()->GetCoordSys().Wkt().c_str() : nullptr;
}

bool FdoDataImportConfig::isFileBased() const
{
    return !fileKey(connectionString).empty();
}

void FdoDataImportConfig::getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const
{
    // The connection-string parser reads both "File=path" and "File=\"path\"", so a path with
    // quotes or semicolons keeps every character.
    const std::wstring key = fileKey(connectionString);
    if (key.empty()) {
        return;
    }
    const std::wstring file = fdo::ConnectionString(connectionString).Get(key);
    // The pointer belongs to a local string and is valid only during this call; a receiver that
    // needs the path later must copy it.
    out(file.c_str());
}

void FdoDataImportConfig::setSourceFiles(kvo::IEnumeration<const wchar_t*>& files)
{
    const std::wstring key = fileKey(connectionString);
    const wchar_t* file = nullptr;
    // The order matters: without a file key the enumeration is not advanced, and file is tested
    // only after next has filled it.
    if (key.empty() || !files.next(file) || !file) {
        return;
    }
    fdo::ConnectionString cs(connectionString);
    cs.Set(key, file);
    // Must be stored before srcDb below, which opens whatever connectionString holds; otherwise
    // the class name would come from the old file.
    connectionString = cs.ToString();
    if (sourceFdoProviderName == L"OSGeo.SHP") {
        // A shape file has one class, named after the file. A file that does not open leaves
        // the class name as it was.
        fdo::DbHandle db = srcDb();
        if (db && db->Count() > 0) {
            sourceFdoFeatureClassName = QualifiedName(db->Schema()[0]);
        }
    }
}

bool FdoDataImportConfig::setConnectionCredentials(const std::wstring& user, const std::wstring& password)
{
    const std::wstring changed =
        kvo::DataSource::replaceConnectionCredentials(connectionString, user.c_str(), password.c_str());
    // Opened with the changed text directly, since srcDb would use the member, which must stay
    // untouched until the connection has succeeded.
    fdo::DbHandle db(
        fdo::DbPool::GetConnection(changed, sourceFdoProviderName, sourceFdoConfigString, false));
    if (!db) {
        return false;
    }
    // The new text also differs from the one in srcTableKey, so the next srcTable call fetches the
    // definition again.
    connectionString = changed;
    return true;
}

fdo::DbHandle FdoDataImportConfig::srcDb() const
{
    retrieveCachedConnectionCredentials();
    return fdo::DbHandle(
        fdo::DbPool::GetConnection(connectionString, sourceFdoProviderName, sourceFdoConfigString, false));
}

bool FdoDataImportConfig::isContourData() const
{
    return targetClassName == kvo::TerrainSurface::ClassName();
}

const fdo::TableDef* FdoDataImportConfig::srcTable() const
{
    // Runs before the key is built, so that the key is made from the same connection text that
    // srcDb will use.
    retrieveCachedConnectionCredentials();
    const std::array<std::wstring, 4> key{
        {connectionString, sourceFdoProviderName, sourceFdoConfigString, sourceFdoFeatureClassName}};
    if (key == srcTableKey) {
        return &srcTableDef;
    }
    // The old key goes before the definition is emptied. If it stayed and the new source B failed
    // to open, a return to source A would match A's key and get the empty definition.
    for (auto& k : srcTableKey) {
        k.clear();
    }
    srcTableDef = fdo::TableDef();
    if (connectionString.empty() || sourceFdoFeatureClassName.empty()) {
        return &srcTableDef;
    }
    fdo::DbHandle db = srcDb();
    if (db) {
        const int index = FindClass(db->Schema(), sourceFdoFeatureClassName);
        if (index >= 0) {
            // A copy, so the definition remains usable after the db handle is gone. Callers get a
            // pointer to this one member, whose content changes when a later call fetches another
            // class.
            srcTableDef = db->Schema()[index];
            // Set only on success: a source or class that was not found is looked up again on the
            // next call.
            srcTableKey = key;
        } else {
            KVO_LOG_ERROR(logsrc::FdoDataImportConfig,
                          L"The source has no feature class '" + sourceFdoFeatureClassName + L"'.");
        }
    }
    return &srcTableDef;
}

bool FdoDataImportConfig::getScript(std::wstring& script) const
{
    // A script of its own wins over propertyMappings, which are then ignored here; beginMapping in
    // DefaultPropertyMapping makes the same choice.
    if (!propertyMappingJavaScript.empty()) {
        script = propertyMappingJavaScript;
        return false;
    }
    FdoToJsTranslator translator(srcTable(), targetClassName);
    for (const auto& [key, src] : propertyMappings) {
        translator.AddMapping(key, src.expression, src.uom);
    }
    script = translator.GetResult();
    return true;
}

int FdoDataImportConfig::FindClass(const fdo::DatabaseDef& schema, const std::wstring& featureClassName)
{
    // A name without a colon is matched by class name alone, whatever the schema.
    const size_t colon = featureClassName.find(L':');
    if (colon == std::wstring::npos) {
        return schema.IndexOf(featureClassName);
    }
    const std::wstring className = featureClassName.substr(colon + 1);
    for (int i = 0; i < schema.Count(); ++i) {
        // Both tests are needed: two schemas may each hold a class "Roads", and only the qualified
        // name tells "A:Roads" from "B:Roads". A class without a schema name is found as
        // "Default:Roads".
        if (schema[i].Name() == className && QualifiedName(schema[i]) == featureClassName) {
            return i;
        }
    }
    // A class whose own name holds the colon.
    return schema.IndexOf(featureClassName);
}

std::wstring FdoDataImportConfig::QualifiedName(const fdo::TableDef& table)
{
    return (table.SchemaName().empty() ? std::wstring(L"Default") : table.SchemaName()) + L":" + table.Name();
}

void FdoDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    if (!database || !database->IsOpen()) {
        return;
    }
    const fdo::DatabaseDef& schema = database->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const int type = static_cast<int>(database->GetClassType(static_cast<int16_t>(i)));
        // The class type is tested first, so out sees only classes that qualify; when it returns
        // false, the enumeration ends.
        if ((type > 200 || type == static_cast<int>(kvo::ClassType::TerrainSurface)) &&
            !out(schema[i].Name().c_str())) {
            return;
        }
    }
}

std::shared_ptr<DataImporter> FdoDataImportConfig::createImporter() const
{
    // Asks the virtual isContourData, so a derived configuration can change the choice. The
    // importer receives a plain pointer to this object, not a share in its ownership.
    if (isContourData()) {
        return std::make_shared<ContourDataImporter>(this);
    }
    return std::make_shared<FdoDataImporter>(this);
}

void FdoDataImportConfig::encode(kvo::Dom& config) const
{
    config[L"propertyMappingJavaScript"] = kvo::Dom(propertyMappingJavaScript);
    config[L"sourceFdoProviderName"] = kvo::Dom(sourceFdoProviderName);
    config[L"sourceFdoConfigString"] = kvo::Dom(sourceFdoConfigString);
    config[L"sourceFdoFeatureClassName"] = kvo::Dom(sourceFdoFeatureClassName);
    config[L"sourceFdoFilterExpression"] = kvo::Dom(sourceFdoFilterExpression);
    config[L"sourceGeometryZFdoExpression"] = kvo::Dom(sourceGeometryZFdoExpression);
    // Stored as a 64-bit integer and narrowed back to int32_t in decode.
    config[L"zHandling"] = kvo::Dom(static_cast<int64_t>(zHandling));
    config[L"closedLinesToPolygons"] = kvo::Dom(closedLinesToPolygons);
    kvo::Dom mappings(kvo::Dom::Object);
    for (const auto& [key, src] : propertyMappings) {
        kvo::Dom member;
        src.encode(member);
        mappings[key] = member;
    }
    config[L"propertyMappings"] = mappings;
}

bool FdoDataImportConfig::decode(const kvo::Dom& config)
{
    // These three must be present as strings, though they may be empty; isComplete is what rejects
    // an empty provider or class name.
    bool ok = config[L"sourceFdoProviderName"].isString() && config[L"sourceFdoConfigString"].isString() &&
              config[L"sourceFdoFeatureClassName"].isString();
    sourceFdoProviderName = config[L"sourceFdoProviderName"].asString();
    sourceFdoConfigString = config[L"sourceFdoConfigString"].asString();
    sourceFdoFeatureClassName = config[L"sourceFdoFeatureClassName"].asString();
    // Without the required texts the optional settings keep their values. With them, a missing
    // zHandling or closedLinesToPolygons falls back to its current value.
    if (ok) {
        propertyMappingJavaScript = config[L"propertyMappingJavaScript"].asString();
        sourceFdoFilterExpression = config[L"sourceFdoFilterExpression"].asString();
        sourceGeometryZFdoExpression = config[L"sourceGeometryZFdoExpression"].asString();
        zHandling = static_cast<int32_t>(config[L"zHandling"].asInt(zHandling));
        closedLinesToPolygons = config[L"closedLinesToPolygons"].asBool(closedLinesToPolygons);
    }
    propertyMappings.clear();
    const kvo::Dom& mappings = config[L"propertyMappings"];
    if (mappings.isObject()) {
        for (size_t i = 0; i < mappings.size() && ok; ++i) {
            const std::wstring& key = mappings.keyAt(i);
            // The first mapping whose expression is not a string ends the loop and fails the whole
            // decode. A configuration without a mappings object still succeeds, with no mappings.
            ok = propertyMappings[key].decode(mappings[key]);
        }
    }
    return ok;
}

bool FdoDataImportConfig::decode(const kvo::PropertyBag& bag)
{
    kvo::PropertyBag::StringMap texts;
    const bool haveMappings = bag.GetValue(L"propertyMappings", texts);
    for (const auto& [key, text] : texts) {
        // A fresh SrcExpr for each entry, because a text without a semicolon leaves the unit alone
        // and would otherwise inherit the one before it.
        SrcExpr src;
        src.decode(text);
        propertyMappings[key] = src;
    }
    // The mappings are required here, unlike in the Dom form. The chain stops at the first value
    // that is missing, so the later ones are not read.
    const bool ok = haveMappings && bag.GetValue(L"sourceFdoProviderName", sourceFdoProviderName) &&
                    bag.GetValue(L"sourceFdoConfigString", sourceFdoConfigString) &&
                    bag.GetValue(L"sourceFdoFeatureClassName", sourceFdoFeatureClassName);
    if (ok) {
        bag.GetValue(L"propertyMappingJavaScript", propertyMappingJavaScript);
        bag.GetValue(L"sourceFdoFilterExpression", sourceFdoFilterExpression);
        bag.GetValue(L"sourceGeometryZFdoExpression", sourceGeometryZFdoExpression);
        int z = zHandling;
        if (bag.GetValue(L"zHandling", z)) {
            zHandling = z;
        }
        bag.GetValue(L"closedLinesToPolygons", closedLinesToPolygons);
    }
    return ok;
}

} // namespace kvo::api
