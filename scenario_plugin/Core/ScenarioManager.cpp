#include "scenario_plugin/Core/ScenarioManager.h"

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/ScenarioName.h"
#include "scenario_plugin/Core/ScenarioRegionJson.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/DomReaderXml.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace kvo {

namespace {

const wchar_t* const kStoreJson = L"Scenarios.json";
const wchar_t* const kStoreXml = L"Scenarios.xml";

const wchar_t* lodText(GeneratorLOD lod)
{
    switch (lod) {
    case GeneratorLOD_Low:
        return L"Low";
    case GeneratorLOD_Medium:
        return L"Medium";
    case GeneratorLOD_High:
        return L"High";
    }
    return nullptr;
}

// path + suffix, numbered when that is taken: where a store file goes that must not be read or
// overwritten.
std::wstring asideName(const std::wstring& path, const std::wstring& suffix)
{
    std::wstring aside = path + suffix;
    // With "Scenarios.json.conflict" taken, the next tries are "Scenarios.json.conflict1" and
    // "Scenarios.json.conflict2", so earlier copies are kept.
    for (int i = 1; File::Exists(aside); ++i) {
        aside = path + suffix + std::to_wstring(i);
    }
    return aside;
}

// The bytes of a regular file; null when there is none (or it cannot be read).
QByteArray fileBytes(const std::wstring& path)
{
    QFile file(QString::fromStdWString(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QByteArray bytes = file.readAll();
    // An empty file is one: null stands for none.
    return bytes.isNull() ? QByteArray("") : bytes;
}

// Used both for converting the legacy file and for saving. The result matters to both callers: the
// legacy file is removed, and the stored bytes are refreshed, only after true.
bool writeStoreFile(const Dom& document, const std::wstring& path)
{
    return DomWriterJson::ToFilename(document, path, L"\t", L"\r\n");
}

// Writes the three-number array that readPoint accepts; another length would be read back as the
// origin.
Dom pointJson(const ymr::Vec<3, double>& p)
{
    Dom out(Dom::Array);
    for (int i = 0; i < 3; ++i) {
        out.append(Dom(p[i]));
    }
    return out;
}

// An array of exactly three numbers; anything else leaves the point at (0, 0, 0), a non-number
// element its coordinate at 0.
ymr::Vec<3, double> readPoint(const Dom& value)
{
    ymr::Vec<3, double> p;
    if (value.isArray() && value.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            p[i] = value[i].isNumber() ? value[i].asDouble() : 0.0;
        }
    }
    return p;
}

// The ids of an array of {key: id} objects (or of one such object), -1 for a missing id, with
// the -1 entries left out.
std::vector<int64_t> readIds(const Dom& value, const wchar_t* key)
{
    std::vector<int64_t> ids;
    // Array elements and a lone object take the same path. For the key "id", [{"id": 5}, {},
    // {"id": 9}] gives 5 and 9.
    auto one = [&](const Dom& item) {
        const Dom& id = item[key];
        const int64_t v = id.isNull() ? -1 : id.asInt(-1);
        if (v != -1) {
            ids.push_back(v);
        }
    };
    if (value.isArray()) {
        for (size_t i = 0; i < value.size(); ++i) {
            one(value[i]);
        }
    } else {
        one(value);
    }
    return ids;
}

// "minx,miny,maxx,maxy" of the earlier format, or an array of four numbers; anything else (a
// text of other than four parts too) gives the empty box.
ymr::BBox2d readExtent(const Dom& value, bool earlierFormat)
{
    ymr::BBox2d box;
    double v[4] = {0, 0, 0, 0};
    // The text form counts only in the earlier format; in the current one a text gives the empty
    // box. "0, 0, 100, 50" is split at the commas and trimmed, giving the minimum (0, 0) and the
    // maximum (100, 50).
    if (earlierFormat && value.isString()) {
        const std::vector<std::wstring> parts = StringUtils::Split(value.asString(), L',');
        if (parts.size() != 4) {
            return box;
        }
        for (int i = 0; i < 4; ++i) {
            v[i] = Dom(StringUtils::Trim(parts[static_cast<size_t>(i)])).asDouble(0.0);
        }
    } else if (value.isArray() && value.size() == 4) {
        for (int i = 0; i < 4; ++i) {
            v[i] = value[i].asDouble(0.0);
        }
    } else {
        return box;
    }
    box.min[0] = v[0];
    box.min[1] = v[1];
    box.max[0] = v[2];
    box.max[1] = v[3];
    return box;
}

} // namespace

ScenarioManager::ScenarioManager() = default;
// The store lives until the process ends, when the model may be long gone: the plug-in unbinds
// it (which saves) when a document closes or the plug-in unloads.
ScenarioManager::~ScenarioManager() = default;
// Copying is memberwise: both managers then share the same Scenario records through their shared
// pointers, so an edit to a record shows in both, while adding or deleting a name changes one map
// only.
ScenarioManager::ScenarioManager(const ScenarioManager& other) = default;
ScenarioManager& ScenarioManager::operator=(const ScenarioManager& other) = default;

// The instance is created on the first call, and the language makes that construction thread-safe.
ScenarioManager* ScenarioManager::Instance()
{
    static ScenarioManager instance;
    return &instance;
}

// Binds the store to a model, or unbinds it when given null. Binding the model already bound does
// nothing, so edits not yet saved stay in memory and the file is not read again.
void ScenarioManager::initialize(api::CoreCityModel* model)
{
    if (model == m_model) {
        return;
    }
    // This has to come before the resets below: the save needs the old model's folder, scenarios,
    // stored bytes and read-only state together.
    if (m_model) {
        saveScenarios();
    }
    // The read-only flag and the bytes describe the former model's file. Carried over, they could
    // block saving for the new model or report a conflict that is none.
    m_scenarios.clear();
    m_readOnly = false;
    m_storeBytes = QByteArray();
    m_model = model;
    if (!model) {
        return;
    }
    const std::wstring folder = model->getUnverDataFolder();
    const std::wstring json = File::ConcatPaths(folder, kStoreJson);
    const std::wstring xml = File::ConcatPaths(folder, kStoreXml);

    if (File::Exists(xml)) {
        if (File::Exists(json)) {
            // A stale legacy file beside the current one: the current one wins, the legacy one
            // is kept aside instead of being read.
            const std::wstring aside = asideName(xml, L".bak");
            if (!QFile::rename(QString::fromStdWString(xml), QString::fromStdWString(aside))) {
                KVO_LOG_WARN(scenariolog::ScenarioManager, L"Unable to move \"Scenarios.xml\" aside");
            }
        } else {
            // The legacy document is only rewritten as JSON here and then read by the common path
            // below, so loadDom and readItem serve both formats. If either step fails, the XML
            // file stays and the store starts empty; a later save creates the JSON file, and the
            // next binding then moves the XML file to ".bak".
            Dom legacy;
            if (!DomReaderXml::FromFilename(xml, legacy)) {
                KVO_LOG_WARN(scenariolog::ScenarioManager,
                             L"Unable to read \"Scenarios.xml\" configuration file");
                return;
            }
            if (!writeStoreFile(legacy, json)) {
                KVO_LOG_WARN(scenariolog::ScenarioManager,
                             L"Unable to create \"Scenarios.json\" configuration file");
                return;
            }
            // Removed only once the JSON file has been written, so a failed conversion does not
            // cost the user the scenarios.
            File::Remove(xml);
        }
    }

    Dom document;
    std::wstring error;
    // A model without a store file is an ordinary case: the map stays empty and the stored bytes
    // stay null.
    if (!File::Exists(json)) {
        return;
    }
    // The text is parsed from these same bytes rather than from a second read of the file, so what
    // saveScenarios later compares with is exactly what was loaded.
    m_storeBytes = fileBytes(json);
    if (m_storeBytes.isNull() || !DomReaderJson::FromString(m_storeBytes.toStdString(), document, &error)) {
        KVO_LOG_WARN(scenariolog::ScenarioManager, L"Invalid scenario document: " + error);
        keepAside(json);
        return;
    }
    if (!loadDom(document)) {
        keepAside(json);
    }
}

// A store file that cannot be read may be one cut short, or one that a later version wrote: the
// next save would replace it by the (empty) store, so it goes aside and the user keeps it.
void ScenarioManager::keepAside(const std::wstring& json)
{
    const std::wstring aside = asideName(json, L".unreadable");
    // Null matches the state of having no store file, which is what the path holds after a
    // successful rename; the next save then creates a new file.
    m_storeBytes = QByteArray();
    if (QFile::rename(QString::fromStdWString(json), QString::fromStdWString(aside))) {
        KVO_LOG_WARN(scenariolog::ScenarioManager,
                     L"The scenario store \"" + json + L"\" is kept as \"" + aside + L"\".");
    } else {
        // It cannot go aside: it must not be overwritten either.
        KVO_LOG_ERROR(scenariolog::ScenarioManager, L"The scenario store \"" + json +
                                                        L"\" cannot be read nor moved aside; scenarios "
                                                        L"are not saved for this model.");
        // Stays set until initialize binds another model or unbinds this one; until then
        // saveScenarios refuses and leaves the file alone.
        m_readOnly = true;
    }
}

// False means that the root element is missing, and makes initialize put the file aside. A store
// with no scenarios in it is valid and gives true.
bool ScenarioManager::loadDom(const Dom& document)
{
    if (!document.has(L"Scenarios")) {
        KVO_LOG_WARN(scenariolog::ScenarioManager,
                     L"Invalid scenario document: \"Scenarios\" element is missing");
        return false;
    }
    // A single scenario may stand as an object instead of an array of one, so both shapes are
    // read.
    const Dom& items = document[L"Scenarios"][L"Scenario"];
    if (items.isArray()) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].isNull()) {
                readItem(items[i]);
            }
        }
    } else if (!items.isNull()) {
        readItem(items);
    }
    return true;
}

void ScenarioManager::readItem(const Dom& item)
{
    // A lower-case "name" marks the earlier format, and also decides whether readExtent accepts a
    // comma-separated text. An item with neither spelling is skipped.
    const bool earlierFormat = !item[L"name"].isNull();
    const Dom& nameValue = earlierFormat ? item[L"name"] : item[L"Name"];
    if (nameValue.isNull()) {
        return;
    }
    const std::wstring name = nameValue.asString();
    auto scenario = std::make_shared<Scenario>();
    // The record goes into the map before its fields are read, so an entry with a refused name
    // costs no further work. The map shares the record, so the setters below still reach it. Of
    // two entries with the same name the first is kept and the second is skipped.
    if (!addScenario(name, scenario)) {
        return;
    }

    if (item.has(L"Extent")) {
        scenario->setRegion(GeometryBuffer::FromBBox(readExtent(item[L"Extent"], earlierFormat)));
    } else if (!item[L"RegionGeometry"].isNull()) {
        if (std::shared_ptr<GeometryBuffer> region = regionFromGeoJson(item[L"RegionGeometry"])) {
            scenario->setRegion(region);
        }
    }

    const std::wstring where = L"Scenario '" + name + L"': ";
    if (!item[L"TileSize"].isNull() && !scenario->setTileSize(item[L"TileSize"].asDouble(0.0))) {
        KVO_LOG_WARN(scenariolog::ScenarioManager, where + L"the tile size " + item[L"TileSize"].asString() +
                                                       L" is not above 0; the default is kept.");
    }
    if (!item[L"MaxTextureSize"].isNull()) {
        const int64_t size = item[L"MaxTextureSize"].asInt(0);
        // The sign is tested before the cast: -1 would otherwise become 18446744073709551615 and
        // look like a huge valid size.
        if (size <= 0 || !scenario->setMaxImageSize(static_cast<uint64_t>(size))) {
            KVO_LOG_WARN(scenariolog::ScenarioManager, where + L"the texture size " +
                                                           item[L"MaxTextureSize"].asString() +
                                                           L" is not above 0; the default is kept.");
        }
    }

    if (!item[L"ReelcastSequences"].isNull()) {
        const std::vector<int64_t> ids = readIds(item[L"ReelcastSequences"], L"ReelcastSequenceID");
        scenario->setReelcastSequences(std::vector<uint64_t>(ids.begin(), ids.end()));
    }
    scenario->setReelcastAutoPlaySequence(static_cast<int>(item[L"ReelcastAutoPlaySequenceID"].asInt(-1)));

    if (!item[L"TimelineStoryboards"].isNull()) {
        std::vector<uint64_t> storyboards;
        for (int64_t id : readIds(item[L"TimelineStoryboards"], L"TimelineStoryboardID")) {
            // Narrowing to 32 bits can produce a -1 that readIds did not see: 4294967295 becomes
            // -1 and is dropped, while 4294967294 becomes -2 and is kept.
            const int32_t value = static_cast<int32_t>(id);
            if (value != -1) {
                // Widened with its sign, as the record's unsigned set has always held them.
                storyboards.push_back(static_cast<uint64_t>(static_cast<int64_t>(value)));
            }
        }
        // An empty result leaves the record's own set untouched, unlike the reelcast sequences
        // above, where an empty array is handed to the setter.
        if (!storyboards.empty()) {
            scenario->setTimelineStoryboards(storyboards);
        }
    }
    const Dom& autoPlay = item[L"TimelineAutoPlayStoryboardID"];
    scenario->setTimelineAutoPlayStoryboard(autoPlay.isNull() ? -1 : static_cast<int>(autoPlay.asInt(-1)));

    // An absent or unknown level matches none of the cases, and the record keeps the level it was
    // constructed with.
    const std::wstring lod = item[L"LevelOfDetail"].asString();
    if (lod == L"Low") {
        scenario->setLoD(GeneratorLOD_Low);
    } else if (lod == L"Medium") {
        scenario->setLoD(GeneratorLOD_Medium);
    } else if (lod == L"High") {
        scenario->setLoD(GeneratorLOD_High);
    }
    if (!item[L"TerrainLock"].isNull()) {
        // Once the key is present, every text other than "AboveTerrain" means None.
        scenario->setTerrainLock(item[L"TerrainLock"].asString() == L"AboveTerrain" ? Scenario::AboveTerrain
                                                                                    : Scenario::None);
    }

    // Calls the given setter only when the key is present, so a file without that key leaves the
    // record's default in force instead of forcing false.
    auto flag = [&](const wchar_t* key, void (Scenario::*set)(bool)) {
        const Dom& value = item[key];
        if (!value.isNull()) {
            (scenario.get()->*set)(value.asBool(false));
        }
    };
    flag(L"OverrideWatermarks", &Scenario::setWatermarkOverride);
    flag(L"OpenInBrowser", static_cast<void (Scenario::*)(bool)>(&Scenario::openInBrowser));
    flag(L"ShowFilesAfterPublishing",
         static_cast<void (Scenario::*)(bool)>(&Scenario::showFilesAfterPublishing));
    flag(L"EnableITunes", static_cast<void (Scenario::*)(bool)>(&Scenario::enableITunesPackage));
    flag(L"EnableWeb", static_cast<void (Scenario::*)(bool)>(&Scenario::enableWebPackage));

    // As with the flags, a missing key keeps the default, but an empty text that is present is
    // passed on.
    auto text = [&](const wchar_t* key, void (Scenario::*set)(const std::wstring&)) {
        const Dom& value = item[key];
        if (!value.isNull()) {
            (scenario.get()->*set)(value.asString());
        }
    };
    text(L"LastSaveDirectory", &Scenario::setLastSaveDir);
    text(L"LastSaveQMSZ", &Scenario::setLastSaveITunes);
    text(L"LastEditDate", &Scenario::setLastEditDate);
    text(L"LastSaveUserName", &Scenario::setUserName);
    text(L"Description", &Scenario::setDescription);
    text(L"Proposal", &Scenario::setProposalName);

    const Dom& home = item[L"HomePosition"];
    // Both points are required, so a position with only one of them is ignored as a whole.
    if (home.has(L"CamPosition") && home.has(L"CamLookAt")) {
        scenario->setHomePosition(readPoint(home[L"CamPosition"]), readPoint(home[L"CamLookAt"]));
    }
}

// The counterpart of readItem: a key changed here has to change there too, or the value is lost on
// the next load. The name is written as "Name", so a saved store is read back as the current
// format.
Dom ScenarioManager::toDom() const
{
    Dom list(Dom::Array);
    for (const auto& [name, scenario] : m_scenarios) {
        Dom item(Dom::Object);
        item[L"Name"] = Dom(name);
        if (scenario->getRegion()) {
            item[L"RegionGeometry"] = scenario->getRegion()->ToGeoJson();
        }
        item[L"TileSize"] = Dom(scenario->getTileSize());
        item[L"MaxTextureSize"] = Dom(scenario->getMaxImageSize());
        // The array is created even when there are no ids, so the key is present and readItem sets
        // an empty list.
        Dom& reelcast = item[L"ReelcastSequences"].toArray();
        for (uint64_t id : scenario->getReelcastSequences()) {
            Dom entry(Dom::Object);
            entry[L"ReelcastSequenceID"] = Dom(id);
            reelcast.append(entry);
        }
        item[L"ReelcastAutoPlaySequenceID"] = Dom(scenario->getReelcastAutoPlaySequence());
        Dom& storyboards = item[L"TimelineStoryboards"].toArray();
        for (uint64_t id : scenario->getTimelineStoryboards()) {
            Dom entry(Dom::Object);
            entry[L"TimelineStoryboardID"] = Dom(id);
            storyboards.append(entry);
        }
        item[L"TimelineAutoPlayStoryboardID"] = Dom(scenario->getTimelineAutoPlayStoryboard());
        if (const wchar_t* lod = lodText(scenario->getLoD())) {
            item[L"LevelOfDetail"] = Dom(lod);
        }
        item[L"TerrainLock"] =
            Dom(scenario->getTerrainLock() == Scenario::AboveTerrain ? L"AboveTerrain" : L"None");
        item[L"OverrideWatermarks"] = Dom(scenario->getWatermarkOverride());
        item[L"OpenInBrowser"] = Dom(scenario->openInBrowser());
        item[L"ShowFilesAfterPublishing"] = Dom(scenario->showFilesAfterPublishing());
        item[L"EnableITunes"] = Dom(scenario->enableITunesPackage());
        item[L"EnableWeb"] = Dom(scenario->enableWebPackage());
        item[L"LastSaveDirectory"] = Dom(scenario->getLastSaveDir());
        item[L"LastSaveQMSZ"] = Dom(scenario->getLastSaveITunes());
        item[L"LastEditDate"] = Dom(scenario->getLastEditDate());
        item[L"LastSaveUserName"] = Dom(scenario->getUserName());
        item[L"Description"] = Dom(scenario->getDescription());
        item[L"Proposal"] = Dom(scenario->getProposalName());
        // Left out while the position is not initialized, so that loading does not turn an unset
        // position into one at the origin.
        if (scenario->isHomePositionInitialized()) {
            Dom& home = item[L"HomePosition"];
            home[L"CamPosition"] = pointJson(scenario->getCameraPosition());
            home[L"CamLookAt"] = pointJson(scenario->getCameraLookAt());
        }
        list.append(item);
    }
    Dom document(Dom::Object);
    Dom& store = document[L"Scenarios"];
    // Written for information to readers of the file; loadDom does not check it.
    store[L"Version"] = Dom(L"1.1");
    store[L"Scenario"] = list;
    return document;
}

// Writes the complete store, not just what changed. Each failure returns false and leaves the
// scenarios in memory, so the caller can try again.
bool ScenarioManager::saveScenarios()
{
    if (!m_model) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager, L"Could not save scenarios: No active model available.");
        return false;
    }
    const std::wstring path = File::ConcatPaths(m_model->getUnverDataFolder(), kStoreJson);
    if (m_readOnly) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not save scenarios: \"" + path + L"\" could not be read and is kept as it is.");
        return false;
    }
    // Another writer (the model open twice) saved since this store read or wrote the file: the
    // store is written all the same, and that version is kept beside it rather than lost.
    const QByteArray onDisk = fileBytes(path);
    // Null bytes on disk mean there is nothing to keep. If the store was loaded from content A and
    // the file now holds B, B is copied aside before the store replaces it.
    if (!onDisk.isNull() && onDisk != m_storeBytes) {
        const std::wstring aside = asideName(path, L".conflict");
        // Copied rather than moved, so the store file stays in its place until the write below.
        // Without a copy the save is refused, since it would destroy the other writer's work.
        if (!QFile::copy(QString::fromStdWString(path), QString::fromStdWString(aside))) {
            KVO_LOG_ERROR(scenariolog::ScenarioManager, L"Could not save scenarios: \"" + path +
                                                            L"\" was changed by another writer and could "
                                                            L"not be kept aside.");
            return false;
        }
        KVO_LOG_WARN(scenariolog::ScenarioManager, L"\"" + path +
                                                       L"\" was changed by another writer since it was read; "
                                                       L"that version is kept as \"" +
                                                       aside + L"\".");
    }
    if (!writeStoreFile(toDom(), path)) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not save scenarios: \"" + path + L"\" could not be written.");
        return false;
    }
    // Read back from disk, so that the comparison in the next save uses the bytes exactly as the
    // writer laid them out and does not take this save for another writer's.
    m_storeBytes = fileBytes(path);
    m_model->createUndoCheckpoint("Scenarios changed");
    return true;
}

// The one way into the map, used for loading and renaming as well, so the name rules hold for each
// entry. It changes memory only; the caller has to save.
bool ScenarioManager::addScenario(const std::wstring& name, const std::shared_ptr<Scenario>& scenario)
{
    if (name.empty()) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not add scenario: A scenario needs to have a name.");
        return false;
    }
    const std::wstring problem = ScenarioName::problem(name);
    if (!problem.empty()) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager, L"Could not add scenario '" + name + L"': " + problem);
        return false;
    }
    if (!scenario) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not add scenario '" + name + L"': there is no scenario record.");
        return false;
    }
    // Checked explicitly because emplace would keep the existing entry without reporting anything.
    if (m_scenarios.count(name)) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not add scenario: A scenario named '" + name + L"' already exists.");
        return false;
    }
    m_scenarios.emplace(name, scenario);
    return true;
}

// Removes the map's share of the record; code that still holds a pointer from getScenario keeps a
// usable record, which is no longer saved.
bool ScenarioManager::deleteScenario(const std::wstring& name)
{
    if (m_scenarios.erase(name) == 0) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not delete scenario: A scenario named '" + name + L"' doesn't exists.");
        return false;
    }
    return true;
}

bool ScenarioManager::renameScenario(const std::wstring& oldName, const std::wstring& newName)
{
    const auto found = m_scenarios.find(oldName);
    if (found == m_scenarios.end()) {
        KVO_LOG_ERROR(scenariolog::ScenarioManager,
                      L"Could not rename scenario: A scenario named '" + oldName + L"' doesn't exists.");
        return false;
    }
    const std::shared_ptr<Scenario> scenario = found->second;
    // The new name is added before the old one is erased, so a refused name leaves the scenario
    // where it was. Renaming "A" to "A" is refused too, because the name is still taken at this
    // point.
    if (!addScenario(newName, scenario)) {
        return false;
    }
    m_scenarios.erase(oldName);
    return true;
}

// Hands out the stored record itself, not a copy: changes made through the pointer are written by
// the next save. An unknown name gives null.
std::shared_ptr<Scenario> ScenarioManager::getScenario(const std::wstring& name) const
{
    const auto found = m_scenarios.find(name);
    return found == m_scenarios.end() ? std::shared_ptr<Scenario>() : found->second;
}

// The sink stops the walk by returning false. It gets pointers into the map's keys, which end with
// their entries, so it must copy names it wants to keep and must not delete scenarios during the
// walk.
void ScenarioManager::getScenarios(IEnumerate<const wchar_t*>& sink) const
{
    for (const auto& entry : m_scenarios) {
        if (!sink(entry.first.c_str())) {
            return;
        }
    }
}

bool ScenarioManager::isScenario(const std::wstring& name) const
{
    return m_scenarios.count(name) != 0;
}

} // namespace kvo
