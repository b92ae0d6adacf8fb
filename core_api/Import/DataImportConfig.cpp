/*
 * Holds the common part of the import configurations: the registry that creates a kind by its
 * GUID, the check that a configuration can run, the import itself and the removal of what it
 * brought in. import runs isComplete, saves a row if there is none, lets the kind's importer work
 * and then stores the new date. Imported objects are found again by the data source GUID. The date
 * of import doubles as a state: while it is set, the target class is the only one offered. Reasons
 * for failure are kept in incompleteWhy and lastImportError.
 */
#include "core_api/Import/DataImportConfig.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/SelectionSet.h"
#include "core_api/Import/DataImporter.h"
#include "core_api/Import/ImportConsent.h"
#include "core_api/LogSources.h"
#include "core_api/Logger/UXRLogger.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "YMR_Core/DateTime.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/LogTrap.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"

#include <QDir>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace kvo::api {

namespace {
struct KindRegistry
{
    std::mutex mutex;
    std::map<std::wstring, DataImportConfig::Factory> kinds;
};

KindRegistry& kindRegistry()
{
    // Created on first use, because kinds register from static initialisers of other source files
    // whose order is not fixed. It is never deleted, so it is still there for code that runs while
    // the process ends.
    static KindRegistry* registry = new KindRegistry();
    return *registry;
}

const std::shared_ptr<kvo::SRSCoordSys>& cachedCS(DataImportConfig::CSCache& cache, const std::wstring& code)
{
    // Looks the code up only when it differs from the cached one. A failed lookup is cached too,
    // as a null system with its reason in why, so an unknown code is not tried again at each call.
    // The returned reference points into the cache and shows the new system after a change of
    // code.
    if (code != cache.code) {
        cache.code = code;
        cache.why.clear();
        cache.cs = kvo::SRSCoordSys::Create(code, &cache.why);
    }
    return cache.cs;
}

std::wstring boxText(const ymr::BBox2d& box)
{
    // A minimum above the maximum marks a box that holds nothing.
    if (box.min[0] > box.max[0] || box.min[1] > box.max[1]) {
        return L"{ <invalid bbox> }";
    }
    std::wostringstream s;
    s << L"{ " << box.min[0] << L", " << box.min[1] << L" - " << box.max[0] << L", " << box.max[1] << L" }";
    return s.str();
}
} // namespace

DataImportConfig::DataImportConfig(const CoreCityModel* model_)
    : model(model_), database(model_ ? model_->Db() : nullptr), dataSourceGuid(kvo::StringUtils::CreateGUID())
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three NaN values mean that no position is set; zero would not do, being a valid coordinate.
    position = ymr::Vec<3, double>{{nan, nan, nan}};
}

const wchar_t* DataImportConfig::getDateOfImport() const
{
    // Null stands for not imported, which hasBeenImported and potentialTargetClasses rely on. The
    // pointer is into dateOfImport and is good only until that changes.
    return dateOfImport.empty() ? nullptr : dateOfImport.c_str();
}

void DataImportConfig::setupDefaults()
{
    // A target class already chosen is kept; otherwise the first candidate is taken, so the order
    // in which a kind lists its classes decides the default. Without candidates the name stays
    // empty and isComplete reports it.
    if (!targetClassName.empty()) {
        return;
    }
    std::vector<std::wstring> candidates;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(candidates);
    potentialTargetClasses(into);
    if (!candidates.empty()) {
        targetClassName = candidates.front();
    }
}

void DataImportConfig::potentialTargetClasses(kvo::IEnumerate<const wchar_t*>& out) const
{
    // Once imported, the objects live in that class, so no other is offered until removeFeatures
    // clears the date.
    if (getDateOfImport()) {
        out(targetClassName.c_str());
        return;
    }
    potentialTargetClassesImpl(out);
}

bool DataImportConfig::isComplete() const
{
    // Tests run from the source to the target, and the first one that fails sets the reason. The
    // reason is cleared first, so one from an earlier call does not linger.
    incompleteWhy.clear();
    if (connectionString.empty()) {
        incompleteWhy = L"The configuration names no source (its connection string is empty).";
        return false;
    }
    if (targetClassName.empty()) {
        // Say which classes can take the source, so that the user can choose one.
        std::vector<std::wstring> candidates;
        kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(candidates);
        // Asks the kind directly: for a configuration with a date of import,
        // potentialTargetClasses would offer just the empty name.
        potentialTargetClassesImpl(into);
        std::wstring names;
        for (const std::wstring& name : candidates) {
            names += (names.empty() ? L"" : L", ") + name;
        }
        incompleteWhy =
            L"The configuration names no target class of the model" +
            (names.empty() ? std::wstring(L", and the model has no class that can take this source.")
                           : L"; the classes that can take " + name + L": " + names + L".");
        return false;
    }
    const auto& src = srcCS();
    if (!src) {
        incompleteWhy =
            sourceCoordSys.empty()
                ? L"The source has no coordinate system. Set its source coordinate system (a code such "
                  L"as \"EPSG:27700\", or WKT), or set a local one such as \"XY-M\" and place the source "
                  L"with a position in a known coordinate system (position and its coordinate system)."
                : L"The source coordinate system is unknown: " + sourceCoordSys +
                      (srcCSCache.why.empty() ? std::wstring() : L" (" + srcCSCache.why + L")");
        return false;
    }
    // A local system says nothing about where on earth the source lies, so it needs a position in
    // a known system as well.
    if (src->IsArbitrary()) {
        const auto& pos = posCS();
        // One coordinate that is a number is enough to count as positioned; only NaN in all three
        // means unset.
        const bool positioned =
            !(std::isnan(position[0]) && std::isnan(position[1]) && std::isnan(position[2]));
        // Bit 2 of the capabilities tells that this kind can be placed by a position.
        if (!(getGeoLocationCapabilities() & 2)) {
            incompleteWhy = L"The source is in a local coordinate system (" + sourceCoordSys +
                            L"), and this kind of source cannot be placed by a position.";
            return false;
        }
        if (!pos || pos->IsArbitrary() || !positioned) {
            incompleteWhy = L"The source is in a local coordinate system (" + sourceCoordSys +
                            L"): place it with a position in a known coordinate system" +
                            (posCoordSys.empty() ? L" (no position coordinate system is set)."
                             : !pos ? L" (the position coordinate system is unknown: " + posCoordSys +
                                          (posCSCache.why.empty() ? L")." : L": " + posCSCache.why + L").")
                             : pos->IsArbitrary()
                                 ? L" (the position coordinate system " + posCoordSys + L" is local too)."
                                 : L" (no position is set).");
            return false;
        }
    }
    std::set<std::wstring> candidates;
    kvo::EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(candidates);
    // After an import this yields the target class itself, so the test passes for a configuration
    // that already has its objects.
    potentialTargetClasses(into);
    if (candidates.count(targetClassName) == 0) {
        incompleteWhy = L"The target class '" + targetClassName +
                        L"' is not a class of the model that takes imported objects.";
        return false;
    }
    return true;
}

std::wstring DataImportConfig::incompleteReason() const
{
    // Runs the whole check again, so the reason fits the present settings and not those of an
    // earlier call.
    return isComplete() ? std::wstring() : incompleteWhy;
}

bool DataImportConfig::hasBeenImported() const
{
    return getDateOfImport() != nullptr;
}

bool DataImportConfig::import(ymr::BBox2d* affectedArea, uint64_t* inserted, uint64_t* updated,
                              uint64_t* removed, bool commit)
{
    // Results of the previous run are dropped first, so an early return does not show them as its
    // own.
    lastImportCancelled = false;
    lastImportError.clear();
    lastImportNotes.clear();
    // Every step reports its failures by ERROR lines; the run's lines are why it failed.
    kvo::log::LogTrap trap;
    if (!isComplete()) {
        lastImportError = incompleteWhy.empty() ? L"The configuration is incomplete." : incompleteWhy;
        KVO_LOG_ERROR(logsrc::DataImportConfig,
                      L"The import of '" + name + L"' did not run: " + lastImportError);
        return false;
    }
    // An id of zero or less means there is no row yet. It is made before the importer is created
    // and stays even if the import then fails.
    if (dataSourceId <= 0) {
        save();
    }
    // The row keeps the script either way: refusing to run it loses nothing.
    if (mappingScriptUntrusted && !ImportConsent::Granted()) {
        lastImportError = L"The mapping script of '" + name +
                          L"' came from another model's document; it runs only after the caller confirms it.";
        KVO_LOG_ERROR(logsrc::DataImportConfig, lastImportError);
        return false;
    }
    std::shared_ptr<DataImporter> importer = createImporter();
    if (!importer) {
        KVO_LOG_ERROR(logsrc::DataImportConfig, L"The configuration made no importer.");
        // Picks up the line just logged, because the trap collects it.
        lastImportError = trap.text();
        return false;
    }
    const bool ok = importer->execute(commit);
    // Read before the result is tested, so a failed or cancelled run still gives its notes.
    lastImportCancelled = importer->cancelled();
    lastImportNotes = importer->notes();
    if (!ok) {
        // Cancelling takes precedence over trapped lines, which may only be side effects of
        // stopping. With neither, a fixed text keeps the reason from being empty.
        lastImportError = lastImportCancelled ? L"The import was cancelled; the data source is as it was."
                          : trap.empty()      ? L"The importer failed and gave no reason."
                                              : trap.text();
        return false;
    }
    // The output values are set only on success; after a failure the caller's variables are as
    // they were. They are assigned here, whereas removeFeatures adds to them.
    if (affectedArea) {
        *affectedArea = importer->affectedArea();
    }
    if (inserted) {
        *inserted = importer->inserted();
    }
    if (updated) {
        *updated = importer->updated();
    }
    if (removed) {
        *removed = importer->removed();
    }
    // A script the caller confirmed and that ran is the model's own from now on.
    mappingScriptUntrusted = false;
    // Kept for logUXR, which needs the date of the import before this one, while the next line
    // overwrites it.
    const std::wstring previous = dateOfImport;
    dateOfImport = kvo::DateTime::Now().ToString();
    save();
    logUXR(importer, previous);
    return true;
}

ymr::BBox2d DataImportConfig::queryExtent() const
{
    if (!isComplete()) {
        return ymr::BBox2d();
    }
    // The filter on the data source GUID limits the extent to this configuration's objects; others
    // in the same class do not count.
    kvo::CityObject objects(database, targetClassName);
    const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(dataSourceGuid);
    return objects.queryExtent(&filter);
}

ymr::BBox3d DataImportConfig::srcExtent() const
{
    std::shared_ptr<DataImporter> importer = createImporter();
    if (!importer) {
        return ymr::BBox3d();
    }
    ymr::BBox3d box = importer->srcExtent();
    const auto& cs = srcCS();
    // An empty box has nothing to scale, and geographic coordinates are angles, not lengths.
    // Without a known system there is no unit to apply.
    if (box.isEmpty() || !cs || cs->IsGeographic()) {
        return box;
    }
    // Height is scaled with the same factor as x and y. With a unit scale of 0.3048, a box from
    // 100 to 200 becomes 30.48 to 60.96.
    const double u = cs->GetUnitScale();
    ymr::BBox3d scaled;
    for (int i = 0; i < 3; ++i) {
        const double a = box.min[i] * u, b = box.max[i] * u;
        // Sorted again so that the minimum stays the smaller value even if a factor turned the
        // order round.
        scaled.min[i] = std::min(a, b);
        scaled.max[i] = std::max(a, b);
    }
    return scaled;
}

void DataImportConfig::remove(ymr::BBox2d* affectedArea, uint64_t* removed)
{
    if (dataSourceId < 0) {
        return;
    }
    // The objects go before the row, since removeFeatures still saves the configuration. After it
    // the row can be deleted and the model told of the change.
    removeFeatures(affectedArea, removed);
    kvo::DataSource row(database);
    row.remove(dataSourceId);
    if (model) {
        model->signalDataSourceChange();
    }
}

void DataImportConfig::removeFeatures(ymr::BBox2d* affectedArea, uint64_t* removed)
{
    if (dataSourceId < 0) {
        return;
    }
    // The date is still set at this point, so for a source imported earlier the class test in
    // isComplete accepts the target class.
    if (isComplete()) {
        kvo::CityObject objects(database, targetClassName);
        const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(dataSourceGuid);
        if (affectedArea) {
            // Has to come before the removal, when the filter still finds the objects. The extent
            // is added to the caller's box, so one box can gather several data sources.
            affectedArea->add(objects.queryExtent(&filter));
        }
        const int64_t n = objects.remove(&filter);
        if (removed && n > 0) {
            *removed += static_cast<uint64_t>(n);
        }
    }
    // Makes the configuration count as not imported, so all candidate classes are offered again;
    // save stores that.
    dateOfImport.clear();
    save();
    if (targetClassName == kvo::TerrainSurface::ClassName()) {
        // Deletes a whole folder tree, so the path is checked at this point again. An empty path,
        // as refreshResPath leaves when it cannot resolve one, is refused too.
        if (isInsideModelResources(absResourcePath)) {
            kvo::File::DeleteFolder(absResourcePath, true);
        } else {
            KVO_LOG_ERROR(logsrc::DataImportConfig,
                          L"Resource folder outside the model's resources; not deleted.");
        }
    }
}

void DataImportConfig::addFeaturesTo(SelectionSet* selection)
{
    if (!selection || !database) {
        return;
    }
    const int16_t classId = database->GetClassID(targetClassName);
    // A negative id means the model does not know the class, so there is nothing to select.
    if (classId < 0) {
        return;
    }
    const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(dataSourceGuid);
    // Union adds the objects to what is already selected.
    selection->combineFilter(FeatureSet::Union, &filter, classId);
}

const wchar_t* DataImportConfig::getResourcePath() const
{
    return resourcePath.c_str();
}

const wchar_t* DataImportConfig::getAbsResourcePath() const
{
    return absResourcePath.c_str();
}

const wchar_t* DataImportConfig::detectCoordSysWktInSource() const
{
    return nullptr;
}

const std::shared_ptr<kvo::SRSCoordSys>& DataImportConfig::srcCS() const
{
    return cachedCS(srcCSCache, sourceCoordSys);
}

const std::shared_ptr<kvo::SRSCoordSys>& DataImportConfig::posCS() const
{
    return cachedCS(posCSCache, posCoordSys);
}

DataImportConfig::Ptr DataImportConfig::Create(const CoreCityModel* model, const wchar_t* providerGuid)
{
    if (!providerGuid) {
        return {};
    }
    // The factory is copied under the lock and called after it is released. A factory that used
    // the registry itself would otherwise block on a mutex that is not recursive.
    Factory factory;
    {
        KindRegistry& registry = kindRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto it = registry.kinds.find(providerGuid);
        if (it == registry.kinds.end()) {
            return {};
        }
        factory = it->second;
    }
    return factory(model);
}

bool DataImportConfig::RegisterKind(const wchar_t* providerGuid, Factory factory)
{
    if (!providerGuid || !*providerGuid) {
        return false;
    }
    KindRegistry& registry = kindRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A second registration under the same GUID replaces the first. The result is true so that a
    // static initialiser can call this.
    registry.kinds[providerGuid] = std::move(factory);
    return true;
}

bool DataImportConfig::isInsideModelResources(const std::wstring& absPath) const
{
    if (!database || absPath.empty()) {
        return false;
    }
    // cleanPath removes ".." and doubled separators from both paths as text, so "Resources/../x"
    // is not taken for a path inside. It does not look at the disk, and symbolic links are not
    // followed.
    const QString base = QDir::cleanPath(QString::fromStdWString(database->FilesPath() + L"Resources"));
    const QString path = QDir::cleanPath(QString::fromStdWString(absPath));
    // The added slash keeps out a neighbour such as "Resources2" and also the Resources folder
    // itself, so only something below it passes.
    return path.startsWith(base + QLatin1Char('/'));
}

void DataImportConfig::refreshResPath() const
{
    // For a CityGML source this gives "/Resources/CityGML/", the GUID and a final "/". Depends on
    // dataSourceGuid, so it has to run again when that changes.
    resourcePath = L"/Resources/" + subFolderName() + L"/" + dataSourceGuid + L"/";
    absResourcePath.clear();
    // The GUID becomes a folder name, so text of any other form gets no absolute path. Clearing
    // absResourcePath first makes each refusal leave it empty.
    if (!database || !kvo::StringUtils::IsGUID(dataSourceGuid)) {
        return;
    }
    // The model resolves paths relative to its files folder; ours start with "/".
    const std::wstring resolved = database->ResolveInternalResourcePath(resourcePath.substr(1));
    if (!resolved.empty() && isInsideModelResources(resolved)) {
        absResourcePath = resolved + L"/";
    }
}

void DataImportConfig::logUXR(const std::shared_ptr<DataImporter>& importer,
                              const std::wstring& previousDateOfImport)
{
    kvo::UXRWaypoint waypoint(L"QDX.DataImported", L"QDX.DataImported_State");
    waypoint.addAttribute(L"QDX.ClassName", targetClassName);
    int64_t classType = 0;
    if (database) {
        const int16_t classId = database->GetClassID(targetClassName);
        // An unknown class is reported as type 0, the same as when there is no database.
        classType = classId < 0 ? 0 : static_cast<int64_t>(database->GetClassType(classId));
    }
    waypoint.addAttribute(L"QDX.ClassType", classType);
    waypoint.addAttribute(L"QDX.SourceCoordSystem", sourceCoordSys);
    waypoint.addAttribute(L"QDX.BBox", boxText(importer->affectedArea()));
    waypoint.addAttribute(L"QDX.InsertedFeatureCount", static_cast<int64_t>(importer->inserted()));
    waypoint.addAttribute(L"QDX.UpdatedFeatureCount", static_cast<int64_t>(importer->updated()));
    waypoint.addAttribute(L"QDX.RemovedFeatureCount", static_cast<int64_t>(importer->removed()));
    if (!previousDateOfImport.empty()) {
        // Seconds between the two imports.
        const kvo::DateTime before(previousDateOfImport), now(dateOfImport);
        if (!before.IsEmpty() && !now.IsEmpty()) {
            waypoint.addAttribute(L"QDX.TimeSinceLastImport",
                                  static_cast<int64_t>(before.ToQDateTime().secsTo(now.ToQDateTime())));
        }
    }
    kvo::UXRLogger::WaypointReached(waypoint);
}

} // namespace kvo::api
