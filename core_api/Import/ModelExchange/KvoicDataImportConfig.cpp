/*
 * Configures the import of one table of a model exchange file, held in sourceFdoFeatureClassName.
 * The table name leads through TableClassType() to a class type, which decides the target classes
 * on offer and the default one. setupDefaults() then maps columns to attributes, first by rules
 * for two tables and then by equal names. The surface methods translate between a list of names
 * and the filter expression kept as text, and createImporter() passes the finished configuration
 * on to the importer. encode() and decode() add two render region switches to what the base class
 * stores.
 */
#include "core_api/Import/ModelExchange/KvoicDataImportConfig.h"

#include "core_api/Import/ModelExchange/KvoicDataImporter.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Expression.h"
#include "QMX/DbObject.h"
#include "QMX/Schema.h"
#include "QMX/Surfaces.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/PropertyBag.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/PipeConnector.h"
#include "YMR_Data/Pipeline.h"
#include "YMR_Data/SchemaInfo.h"

#include <map>
#include <vector>

namespace kvo::api {

const wchar_t* const KvoicDataImportConfig::PROVIDER_GUID = L"KVO_KVOIC_CFG";

namespace {
// The constant exists for its initialiser, which registers the factory while the program or
// library loads, before a configuration of this kind is asked for by its identifier. Nothing reads
// the value, hence maybe_unused.
[[maybe_unused]] const bool kvoicKindRegistered =
    DataImportConfig::RegisterKind(KvoicDataImportConfig::PROVIDER_GUID, [](const CoreCityModel* model) {
        return std::make_shared<KvoicDataImportConfig>(model);
    });

} // namespace

KvoicDataImportConfig::KvoicDataImportConfig(const CoreCityModel* model_) : FdoDataImportConfig(model_) {}

// Returns 0 for a table that the schema does not list. The callers take 0 as "no kind" and then
// offer no target class and leave the default one alone.
int KvoicDataImportConfig::TableClassType(const std::wstring& table)
{
    // Built once for the process; the names are the file's table names, exact.
    static const std::map<std::wstring, int> kinds = [] {
        std::map<std::wstring, int> m;
        int count = 0;
        const qmx::Schema::FeatureTable* tables = qmx::Schema::FeatureTables(count);
        for (int i = 0; i < count; ++i) {
            m[tables[i].name] = tables[i].classType;
        }
        return m;
    }();
    const auto it = kinds.find(table);
    return it == kinds.end() ? 0 : it->second;
}

void KvoicDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    const int kind = TableClassType(sourceFdoFeatureClassName);
    if (kind == 0 || !database || !database->IsOpen()) {
        return;
    }
    const fdo::DatabaseDef& schema = database->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        // The order of the operands matters: out() is called for classes of the right type alone,
        // and its false answer ends the enumeration.
        if (static_cast<int>(database->GetClassType(static_cast<int16_t>(i))) == kind &&
            !out(schema[i].Name().c_str())) {
            return;
        }
    }
}

void KvoicDataImportConfig::setupDefaults()
{
    DataImportConfig::setupDefaults();
    const int kind = TableClassType(sourceFdoFeatureClassName);
    if (kind != 0 && database) {
        // Without a class of this kind in the database, the target class chosen by the base class
        // stays.
        if (const wchar_t* some = database->GetSomeClass(static_cast<kvo::ClassType>(kind))) {
            targetClassName = some;
        }
    }
    m_destructiveRenderRegions = false;
    const auto& cs = srcCS();
    const kvo::Unit unit = cs ? cs->GetUOM() : kvo::Unit::Unknown;

    // A null uom leaves the mapping's unit as it was, which suits values that are no lengths, such
    // as the rotation and the connector type.
    auto map = [this](const wchar_t* target, const std::wstring& expression, const kvo::Unit* uom) {
        SrcExpr& m = propertyMappings[target];
        m.expression = expression;
        if (uom) {
            m.uom = *uom;
        }
    };
    auto identifier = [](const wchar_t* column) {
        SrcExpr e;
        e.setAttribute(column);
        return e.expression;
    };
    if (sourceFdoFeatureClassName == L"STRUCTS") {
        map(kvo::PipeConnector::_SizeX(), identifier(L"ST_DIAMETER_OR_WIDTH"), &unit);
        // Falls back to the first size where there is no length: a structure of width 1.2 without
        // ST_LENGTH becomes 1.2 by 1.2.
        map(kvo::PipeConnector::_SizeY(), L"IF(\"ST_LENGTH\", \"ST_LENGTH\", \"ST_DIAMETER_OR_WIDTH\")",
            &unit);
        // The sign is turned, so a height of 2.5 gives an offset of -2.5.
        map(kvo::CityFeature::_ElevationOffset(), L"\"ST_HEIGHT\" * -1", &unit);
        map(kvo::PipeConnector::_Orientation(), L"ST_ROTATION", nullptr);
        map(kvo::PipeConnector::_ConnectorType(), L"IF(\"ST_HEIGHT\", 0, 1)", nullptr);
    } else if (sourceFdoFeatureClassName == L"PIPES") {
        map(kvo::Pipeline::_SizeX(), identifier(L"P_OUTER_DIAMETER_OR_WIDTH"), &unit);
        map(kvo::Pipeline::_SizeY(), identifier(L"P_OUTER_HEIGHT"), &unit);
    }

    // Columns named like an attribute of the target class, of the same type, are that attribute.
    const fdo::TableDef* source = srcTable();
    const fdo::TableDef* target =
        database && database->IsOpen() ? database->Schema()[targetClassName] : nullptr;
    // Without an open database or a known target class there is nothing to compare names with; the
    // table rules above still hold.
    if (!target) {
        return;
    }
    const kvo::SchemaInfo& info = database->GetSchemaInfo();
    for (int i = 0; i < source->ColumnCount(); ++i) {
        const fdo::ColumnDef& column = (*source)[i];
        const std::wstring& name = column.Name();
        if (name == qmx::DbObject::_ID() || name == L"GEOMETRY" || name == L"MODEL_URI") {
            continue;
        }
        const int t = target->IndexOf(name);
        // A column of another type is left unmapped rather than converted. For a match, the
        // mapping is stored under the column's name and so replaces one that the table rules made
        // for the same attribute. Lengths also get the source system's unit.
        if (t < 0 || (*target)[t].Type() != column.Type()) {
            continue;
        }
        SrcExpr& m = propertyMappings[name];
        m.setAttribute(name.c_str());
        if (info.isUnitOfLength(target->Name(), (*target)[t].Name())) {
            m.uom = unit;
        }
    }
    // The file's external ids identify the features again on the next import.
    const int externalId = source->IndexOf(qmx::Feature::_EXTERNAL_ID());
    if (externalId >= 0 && (*source)[externalId].Type() == fdo::DataType::Text &&
        target->IndexOf(kvo::CityObject::_ExternalID()) >= 0) {
        propertyMappings[kvo::CityObject::_ExternalID()].setAttribute(qmx::Feature::_EXTERNAL_ID());
    }
}

void KvoicDataImportConfig::removeFeatures(ymr::BBox2d* affectedArea, uint64_t* removed)
{
    // Counted apart from the caller's running total, which may already hold removals from
    // elsewhere. The test below needs to know whether this configuration removed something itself.
    uint64_t own = 0;
    DataImportConfig::removeFeatures(affectedArea, &own);
    if (removed) {
        *removed += own;
    }
    // For the roads table, coverages with the same data source id go as well, in whichever
    // coverage class they are. They are not added to the count.
    if (own == 0 || sourceFdoFeatureClassName != ROADS_TABLE || !database || !database->IsOpen()) {
        return;
    }
    const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(dataSourceGuid);
    const fdo::DatabaseDef& schema = database->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        if (database->GetClassType(static_cast<int16_t>(i)) != kvo::ClassType::Coverage) {
            continue;
        }
        kvo::CityObject coverages(database, static_cast<int16_t>(i));
        // Has to be asked before the removal, while the coverages still have an extent to report.
        if (affectedArea) {
            affectedArea->add(coverages.queryExtent(&filter));
        }
        coverages.remove(&filter);
    }
}

void KvoicDataImportConfig::surfaceList(kvo::IEnumerate<const wchar_t*>& all,
                                        kvo::IEnumerate<const wchar_t*>& selected) const
{
    fdo::DbHandle db = srcDb();
    if (!db) {
        return;
    }
    qmx::Surfaces surfaces(db.get());
    fdo::Expression filter;
    // A filter that cannot be parsed is dropped, so the surfaces are then queried without one.
    if (!sourceFdoFilterExpression.empty() && !filter.FromString(sourceFdoFilterExpression)) {
        filter.Reset();
    }
    int chosen = 0;
    if (surfaces.Query(filter.NumOps() ? &filter : nullptr)) {
        while (surfaces.Next()) {
            const std::wstring name = surfaces.Name();
            selected(name.c_str());
            ++chosen;
        }
    }
    // The second query runs without the filter to list the whole table. If the first one matched
    // nothing, for example because the surfaces were renamed, chosen is still 0 and the whole list
    // is selected too.
    if (surfaces.Query()) {
        while (surfaces.Next()) {
            const std::wstring name = surfaces.Name();
            all(name.c_str());
            if (chosen == 0) {
                selected(name.c_str());
            }
        }
    }
    surfaces.EndQuery();
}

void KvoicDataImportConfig::setSurfaceList(kvo::IEnumeration<const wchar_t*>& names)
{
    std::vector<std::wstring> list;
    const wchar_t* name = nullptr;
    while (names.next(name)) {
        list.emplace_back(name ? name : L"");
    }
    // An empty list clears the filter, which surfaceList() reads back as every surface being
    // selected, not none.
    if (list.empty()) {
        sourceFdoFilterExpression.clear();
        return;
    }
    fdo::Expression filter;
    fdo::ExprBuilder builder(filter);
    builder.Identifier(qmx::Surfaces::_NAME());
    for (const std::wstring& n : list) {
        builder.Constant(fdo::Value(n));
    }
    // The expression is built operands first: for the names A and B it is the column, A, B and
    // then IN with a count of 2. The count covers the names, not the column.
    builder.Function(fdo::ExprBuilder::FunctionIn, static_cast<int>(list.size()));
    sourceFdoFilterExpression = filter.ToString();
}

std::shared_ptr<DataImporter> KvoicDataImportConfig::createImporter() const
{
    return std::make_shared<KvoicDataImporter>(this);
}

void KvoicDataImportConfig::encode(kvo::Dom& config) const
{
    FdoDataImportConfig::encode(config);
    config[L"destructiveRenderRegions"] = kvo::Dom(m_destructiveRenderRegions);
    config[L"useRenderRegions"] = kvo::Dom(m_useRenderRegions);
}

bool KvoicDataImportConfig::decode(const kvo::Dom& config)
{
    const bool ok = FdoDataImportConfig::decode(config);
    // The current value is passed as the default, so a stored configuration without this key keeps
    // it. The switches are read even if the base class reports failure, unlike in the property bag
    // overload below.
    m_destructiveRenderRegions = config[L"destructiveRenderRegions"].asBool(m_destructiveRenderRegions);
    m_useRenderRegions = config[L"useRenderRegions"].asBool(m_useRenderRegions);
    return ok;
}

bool KvoicDataImportConfig::decode(const kvo::PropertyBag& bag)
{
    const bool ok = FdoDataImportConfig::decode(bag);
    if (ok) {
        bag.GetValue(L"destructiveRenderRegions", m_destructiveRenderRegions);
        bag.GetValue(L"useRenderRegions", m_useRenderRegions);
    }
    return ok;
}

} // namespace kvo::api
