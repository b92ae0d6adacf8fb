/*
 * Holds the settings for importing one category of a LandXML file and ties them to the model's
 * classes. The category decides which class types are offered; the schema is filtered by them, and
 * setupDefaults picks its target from that result. The settings are written as a Dom and read back
 * from it or from an older property bag. Removal treats corridors specially, because they leave
 * terrain surfaces and files behind besides their features.
 */
#include "core_api/Import/LandXml/LandXmlDataImportConfig.h"

#include "core_api/Import/LandXml/LandXmlDataImporter.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/Dom.h"
#include "YMR_Core/File.h"
#include "YMR_Core/PropertyBag.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"

#include <algorithm>
#include <initializer_list>

namespace kvo::api {

namespace {

// Registered when the library loads.
[[maybe_unused]] const bool landXmlKindRegistered =
    DataImportConfig::RegisterKind(LandXmlDataImportConfig::PROVIDER_GUID(), [](const CoreCityModel* model) {
        return std::make_shared<LandXmlDataImportConfig>(model);
    });

// The class types a category offers as import targets.
std::vector<kvo::ClassType> offeredTypes(int32_t sourceType)
{
    using T = kvo::ClassType;
    switch (sourceType) {
    case LandXmlDataImportConfig::Surfaces:
        return {T::TerrainSurface};
    case LandXmlDataImportConfig::Corridors:
        return {T::Road, T::Rail};
    case LandXmlDataImportConfig::Parcels:
        return {T::Coverage};
    case LandXmlDataImportConfig::Pipes:
        return {T::Pipe};
    case LandXmlDataImportConfig::Structures:
        return {T::Structure};
    case LandXmlDataImportConfig::Alignments:
        return {T::Point, T::Road, T::Rail, T::Unnamed207, T::Pipe};
    default:
        // An unknown category, such as the -1 that decode stores for a missing type, offers
        // nothing, so potentialTargetClassesImpl passes out no class.
        return {};
    }
}

} // namespace

const wchar_t* LandXmlDataImportConfig::PROVIDER_GUID()
{
    return L"KVO_LANDXML_CFG";
}

LandXmlDataImportConfig::LandXmlDataImportConfig(const CoreCityModel* model_) : DataImportConfig(model_) {}

void LandXmlDataImportConfig::setupDefaults()
{
    // A target that is already chosen is kept; only an empty one is filled in.
    if (!targetClassName.empty()) {
        return;
    }
    std::vector<std::wstring> candidates;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(candidates);
    potentialTargetClasses(into);
    if (candidates.empty()) {
        return;
    }
    // Centre lines are roads unless the model has no roads class to take them.
    if ((sourceType == Corridors || sourceType == Alignments) && database) {
        const wchar_t* roads = database->GetSomeClass(kvo::ClassType::Road);
        // The null test has to come first, since comparing a wide string with a null pointer is
        // undefined.
        if (roads && std::find(candidates.begin(), candidates.end(), roads) != candidates.end()) {
            targetClassName = roads;
            return;
        }
    }
    targetClassName = candidates.front();
}

bool LandXmlDataImportConfig::sourceAvailable() const
{
    return kvo::File::IsFile(connectionString);
}

void LandXmlDataImportConfig::getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const
{
    out(connectionString.c_str());
}

void LandXmlDataImportConfig::setSourceFiles(kvo::IEnumeration<const wchar_t*>& files)
{
    const wchar_t* file = nullptr;
    // Only the first entry is read; when there is none, or it is null, the old path stays.
    if (files.next(file) && file) {
        connectionString = file;
    }
}

void LandXmlDataImportConfig::removeFeatures(ymr::BBox2d* affectedArea, uint64_t* removed)
{
    // Worked out once, before the base's removal, so that the same answer governs the steps on
    // both sides of it.
    const bool corridor = sourceType == Corridors && dataSourceId >= 0 && database;
    if (corridor) {
        kvo::TerrainSurface surfaces(database);
        const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(dataSourceGuid);
        // The extent is asked for before the removal, because afterwards the filter would find no
        // surfaces to measure.
        if (affectedArea) {
            affectedArea->add(surfaces.queryExtent(&filter));
        }
        const int64_t n = surfaces.remove(&filter);
        // Only a positive count is added: cast to unsigned, -1 would become 18446744073709551615.
        if (removed && n > 0) {
            *removed += static_cast<uint64_t>(n);
        }
    }
    DataImportConfig::removeFeatures(affectedArea, removed);
    // The folder goes last, after the surfaces, and only when it lies inside the model's
    // resources, so a resource path that points elsewhere is not deleted.
    if (corridor && isInsideModelResources(getAbsResourcePath())) {
        kvo::File::DeleteFolder(getAbsResourcePath(), true);
    }
}

void LandXmlDataImportConfig::potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const
{
    if (!database || !database->IsOpen()) {
        return;
    }
    const std::vector<kvo::ClassType> offered = offeredTypes(sourceType);
    const fdo::DatabaseDef& schema = database->Schema();
    // The loop runs over the schema, so classes come out in its order and not in that of
    // offeredTypes: if a pipe class stands before a rail class, alignments get the pipe class
    // first.
    for (int i = 0; i < schema.Count(); ++i) {
        const kvo::ClassType type = database->GetClassType(static_cast<int16_t>(i));
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) {
            out(schema[i].Name().c_str());
        }
    }
}

std::shared_ptr<DataImporter> LandXmlDataImportConfig::createImporter() const
{
    return std::make_shared<LandXmlDataImporter>(this);
}

void LandXmlDataImportConfig::encode(kvo::Dom& config) const
{
    config[L"sourceType"] = kvo::Dom(static_cast<int64_t>(sourceType));
    config[L"style"] = kvo::Dom(style);
    // An empty box is written as null, which decode turns back into an empty box.
    if (srcBBox.isEmpty()) {
        config[L"srcBBox"] = kvo::Dom();
    } else {
        kvo::Dom box(kvo::Dom::Array);
        // The lower corner is written first: min (1, 2, 3) and max (4, 5, 6) become 1, 2, 3, 4, 5,
        // 6, and decode relies on this when it takes the max from i + 3.
        for (const auto* corner : {&srcBBox.min, &srcBBox.max}) {
            for (int i = 0; i < 3; ++i) {
                box.append(kvo::Dom((*corner)[i]));
            }
        }
        config[L"srcBBox"] = box;
    }
    kvo::Dom ids(kvo::Dom::Array);
    for (const auto& id : sourceIDs) {
        ids.append(kvo::Dom(id));
    }
    config[L"sourceIDs"] = ids;
}

bool LandXmlDataImportConfig::decode(const kvo::Dom& config)
{
    // The names are appended below, so without this a second decode would add to the earlier list.
    sourceIDs.clear();
    const kvo::Dom& type = config[L"sourceType"];
    sourceType = type.isNumber() ? static_cast<int32_t>(type.asInt(-1)) : -1;
    style = config[L"style"].asString();
    // When the key is absent, or its value has another shape, the box keeps its present value.
    if (config.has(L"srcBBox")) {
        const kvo::Dom& box = config[L"srcBBox"];
        if (box.isNull()) {
            srcBBox = ymr::BBox3d();
        } else if (box.isArray() && box.size() == 6) {
            // All six entries are tested before one is assigned, so a bad entry cannot leave a
            // half-changed box.
            bool numbers = true;
            for (size_t i = 0; i < 6; ++i) {
                numbers = numbers && box[i].isNumber();
            }
            if (numbers) {
                for (int i = 0; i < 3; ++i) {
                    srcBBox.min[i] = box[i].asDouble();
                    srcBBox.max[i] = box[i + 3].asDouble();
                }
            }
        }
    }
    const kvo::Dom& ids = config[L"sourceIDs"];
    for (size_t i = 0; ids.isArray() && i < ids.size(); ++i) {
        sourceIDs.push_back(ids[i].asString());
    }
    // A stored -1 fails just as a missing type does. The check comes last, so the fields above are
    // already set when it fails.
    return sourceType != -1 && config[L"style"].isString() && ids.isArray();
}

bool LandXmlDataImportConfig::decode(const kvo::PropertyBag& bag)
{
    sourceIDs.clear();
    int type = 0;
    // Read into a local, so sourceType changes only when the value is there. This form carries no
    // box and leaves srcBBox alone.
    if (!bag.GetValue(L"sourceType", type)) {
        return false;
    }
    sourceType = type;
    if (!bag.GetValue(L"sourceIdentifiers", sourceIDs)) {
        return false;
    }
    return bag.GetValue(L"style", style);
}

} // namespace kvo::api
