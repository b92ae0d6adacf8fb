/*
 * Runs a scenario export from start to end: publish makes one zip for the service that holds a
 * mobile and a web package, and preview makes a local mobile package, a web folder, or both. Each
 * checks the record, lets an installed hook take over, and otherwise has publish_impl generate the
 * data in a folder of the run before zipping it. The mobile zip must be made before copyWebFiles
 * adds the page, because it is not meant to carry it. Steps that read the host's document or view
 * go through runOnGuiThread. A failed run removes the folders it made itself.
 */
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioHostAccess.h"
#include "scenario_plugin/Core/ScenarioName.h"
#include "scenario_plugin/Core/ScenarioWorkFolder.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_SmartCity/AtlasReplacer.h"
#include "YMR_SmartCity/SmartCityGenerator.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/TileManager.h"
#include "YMR_Visualization/TextureCache.h"

#include <QDir>
#include <QDirIterator>
#include <QString>

#include <mutex>

namespace kvo {

namespace {

// One mutex guards both hooks. It is a function-local static, as the hooks are, so it is
// initialized on first use and does not depend on the order in which static objects of different
// source files are constructed.
std::mutex& pipelineHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

Scenario::Publisher& installedPublisher()
{
    static Scenario::Publisher publisher;
    return publisher;
}

Scenario::Previewer& installedPreviewer()
{
    static Scenario::Previewer previewer;
    return previewer;
}

std::string pipelineUtf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toUtf8().toStdString();
}

// Lets callers append a name directly: "out" becomes "out/", and "out/" stays as it is. An empty
// path stays empty, because a bare "/" would name the root of the file system.
std::wstring pipelineFolderPath(const std::wstring& folder)
{
    return !folder.empty() && folder.back() != L'/' ? folder + L'/' : folder;
}

// Used as the leave-out filter of the mobile packages: a file for which this is true does not go
// into the zip.
bool isDdsFile(const wchar_t* path)
{
    return QString::fromWCharArray(path).endsWith(QLatin1String(".dds"), Qt::CaseInsensitive);
}

// The counterpart for the web package, which goes without the .pvr files. Both filters run over
// the same scenario folder, so each package drops the texture format that the other one keeps.
bool isPvrFile(const wchar_t* path)
{
    return QString::fromWCharArray(path).endsWith(QLatin1String(".pvr"), Qt::CaseInsensitive);
}

// Where the packages of a scenario folder are assembled: its sibling "Scenario" for a folder path
// ending with a separator, else its parent. A scenario named "Scenario" (in any case, for file
// systems that ignore it) would have its packages made inside the folder they are zipped from, so
// that the web package carried the mobile one; its packages go to "Scenario.packages", a name that
// no scenario can have.
std::wstring archiveFolderOf(const std::wstring& scenarioFolder)
{
    // For "w/City/City/" the result is "w/City/Scenario/". For "w/Scenario/Scenario/" the cleaned
    // path equals the scenario folder itself, so the result becomes
    // "w/Scenario/Scenario.packages/". Both paths are cleaned before the comparison because one
    // still holds ".." and a closing separator.
    const std::wstring folder =
        File::BaseName(scenarioFolder).empty() ? scenarioFolder + L"../Scenario/" : scenarioFolder + L"/../";
    const QString archive = QDir::cleanPath(QString::fromStdWString(folder));
    const QString scenario = QDir::cleanPath(QString::fromStdWString(scenarioFolder));
    if (archive.compare(scenario, Qt::CaseInsensitive) == 0) {
        return pipelineFolderPath(archive.toStdWString() + L".packages");
    }
    return pipelineFolderPath(archive.toStdWString());
}

// The area in another coordinate system, point by point; unchanged without a transform.
GeometryBuffer transformedArea(const GeometryBuffer& area, const SRSTransformPtr& transform)
{
    if (!transform) {
        return area;
    }
    GeometryBuffer result;
    result.setType(area.type(), area.is3d());
    // Each part's points are copied and transformed, so the caller's area keeps its own
    // coordinates. A part without an entry in partGroups gets group 0.
    for (size_t i = 0; i < area.parts().size(); ++i) {
        std::vector<GeometryBuffer::Point> points = area.parts()[i];
        for (GeometryBuffer::Point& p : points) {
            transform->Transform(p.x, p.y);
        }
        result.addPart(std::move(points), i < area.partGroups().size() ? area.partGroups()[i] : 0);
    }
    return result;
}

// What the city generator needs for the run's tiles: the model's files and the resource root's
// "assets" for textures, its flat-world transform into the package's UTM zone, and the record's
// level of detail. tempFolder: where ground surfaces are made, the run's own folder.
SmartCityGenerator::Settings pipelineGeneratorSettings(Database& database, const std::wstring& resourceRoot,
                                                       const SRSCoordSysPtr& databaseCS,
                                                       const SRSCoordSysPtr& utm, int lod,
                                                       const std::wstring& tempFolder)
{
    const std::wstring cityData = database.FilesPath();
    SmartCityGenerator::Settings settings(cityData, resourceRoot);
    const std::wstring assets = resourceRoot + L"assets";
    // The atlas replacer looks in the resource root's assets and in the city data, while the
    // texture cache below resolves paths in the assets alone.
    settings.atlasReplacer = std::make_shared<AtlasReplacer>(PathResolver({assets, cityData}), cityData);
    // 200 MiB of decoded textures shared by the tile threads.
    settings.textureCache = std::make_shared<TextureCache>(PathResolver({assets}), uint64_t(200) << 20);
    settings.db = &database;
    settings.transform.initForFlatWorld(databaseCS, utm);
    settings.lod = lod;
    settings.tempFolder = tempFolder;
    return settings;
}

// Keeps the active 3D view's animation paused while it lives: the run's steps read the view and
// its scene, which must not move under them. Pauses are counted by the view.
class PausedAnimation
{
public:
    // The view is looked up and paused in one step on the GUI thread, since the run itself may be
    // on another thread. m_view stays null without an application or an active view, and the
    // destructor then does nothing.
    PausedAnimation()
    {
        runOnGuiThread([this] {
            const KvoApplication* application = KvoApplication::Instance();
            m_view = application ? application->GetActiveView() : nullptr;
            if (m_view) {
                m_view->pauseAnimation();
            }
        });
    }
    ~PausedAnimation()
    {
        // Unpauses the view remembered at the start, not the one active now: the user may have
        // switched views during the run, and the pause count has to drop on the view where it was
        // raised.
        if (m_view) {
            runOnGuiThread([this] { m_view->unpauseAnimation(); });
        }
    }
    // A copy would unpause the same view a second time and upset its count.
    PausedAnimation(const PausedAnimation&) = delete;
    PausedAnimation& operator=(const PausedAnimation&) = delete;

private:
    KvoView* m_view = nullptr;
};

// A link in the folder (planted while the run wrote it: the run makes none) whose path the run
// wrote through, or whose target lies elsewhere.
QString linkUnder(const std::wstring& folder)
{
    // Hidden and system entries are included so that a link cannot go unnoticed; on Unix, Qt lists
    // broken links under the System filter. The iterator does not follow links to folders, so the
    // walk stays inside the folder.
    QDirIterator it(QString::fromStdWString(folder),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink()) {
            return it.filePath();
        }
    }
    return QString();
}

// Zips the folder's content into zipPath, without the files for which leaveOut returns true. A
// link found in the folder and a failed zip end the same way, with a log line and false, and after
// a link no zip is attempted.
bool zipScenario(const std::wstring& scenarioFolder, const std::wstring& zipPath,
                 const std::function<bool(const wchar_t*)>& leaveOut)
{
    // The zip leaves links out: a package made over one would miss the file the run wrote through
    // it, and still count as made.
    const QString link = linkUnder(scenarioFolder);
    if (!link.isEmpty()) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Scenario Export: the folder holds a link that the export did not "
                      L"make: " +
                          link.toStdWString());
    }
    if (link.isEmpty() && File::ZipContentOfFolder(scenarioFolder, zipPath, leaveOut)) {
        return true;
    }
    KVO_LOG_ERROR(scenariolog::Scenario,
                  L"Scenario Export: Failed to generate ZIP file for [" + zipPath + L".");
    return false;
}

} // namespace

// An empty publisher restores the built-in pipeline, because publish calls the hook only when it
// holds a function. A run that already took its copy of the old hook goes on with that one.
void Scenario::setPublisher(Publisher publisher)
{
    std::lock_guard<std::mutex> lock(pipelineHookMutex());
    installedPublisher() = std::move(publisher);
}

void Scenario::setPreviewer(Previewer previewer)
{
    std::lock_guard<std::mutex> lock(pipelineHookMutex());
    installedPreviewer() = std::move(previewer);
}

// The record's own region wins when its box is not empty; otherwise the extent of the active
// document's model is used. Without a model the result is the region as it is, possibly empty. It
// reads the active document, which is why publish_impl calls it on the GUI thread.
GeometryBuffer Scenario::getAreaOfInterest() const
{
    if (m_region && !m_region->GetBBox2d().isEmpty()) {
        return *m_region;
    }
    const KvoApplication* application = KvoApplication::Instance();
    const KvoDocument* document = application ? application->GetActiveDocument() : nullptr;
    const ModelCity* model = document ? document->GetCityModel() : nullptr;
    if (model && model->GetDatabase()) {
        const std::shared_ptr<GeometryBuffer> extent = modelExtentGeometry(*model);
        return extent ? *extent : GeometryBuffer();
    }
    return m_region ? *m_region : GeometryBuffer();
}

// Fills scenarioFolder with the data and JSON files of one run; zipping and the web page are left
// to the caller. scenarioFolder must end with a separator. On failure the partly filled folder
// stays behind, and publish and preview remove it.
Scenario::StatusResult Scenario::publish_impl(const std::wstring& name, const std::wstring& accountId,
                                              int groupId, ymrv::ScenarioInfo& info,
                                              const std::wstring& scenarioFolder, bool mobile, bool web,
                                              bool makePublic) const
{
    // Lives until the function returns, so the animation resumes on each early return as well.
    const PausedAnimation pause;
    ScenarioHostModel model;
    GeometryBuffer areaInModel;
    // Model and area are fetched in one call on the GUI thread, so that both describe the same
    // active document. The lambda fills locals by reference and they are read right after it, so
    // the call has to finish before it returns.
    runOnGuiThread([&] {
        model = ScenarioHostModel::active();
        areaInModel = getAreaOfInterest();
    });
    if (!model.database) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + name + L"' cannot be exported: no city model is open.");
        return Failed;
    }

    areaInModel.OrientPolygons(true);
    // Taken in the database's coordinates, before the projection: it selects the UTM zone here and
    // becomes the region in "metadata.json" at the end.
    const ymr::BBox2d areaBox = areaInModel.GetBBox2d();
    const SRSCoordSysPtr databaseCS = model.database->GetCoordinateSystem();
    const SRSCoordSysPtr utm = databaseCS ? databaseCS->GetBestFittingUTM84Projection(areaBox) : nullptr;
    if (!utm) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Could not determine target UTM projection -- generation failed\n");
        return Failed;
    }
    const auto area =
        std::make_shared<GeometryBuffer>(transformedArea(areaInModel, SRSTransform::Create(databaseCS, utm)));

    // Each run gets a new GUID, which names the data folder ("data/<guid>/") and is stored in the
    // info as well. The two must stay equal, since the info's revision is what points to that
    // folder.
    const std::wstring revision = StringUtils::CreateGUID();
    info.setRevGuid(pipelineUtf8(revision));
    const std::wstring dataFolder = scenarioFolder + L"data/" + revision + L"/";
    if (!File::CheckCreateDirectory(dataFolder)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create directory: '" + dataFolder + L"'.");
        return Failed;
    }

    // Every coordinate of the package is relative to the minimum corner of the projected area.
    const ymr::BBox2d frame = area->GetBBox2d();
    // An area projected to x 500000 to 501000 and y 5400000 to 5400600 gives width 1000, height
    // 600 and origin (500000, 5400000, 0). The tiles below then span (0, 0) to (1000, 600), small
    // numbers that a float holds with far more precision than the projected ones.
    const double width = frame.max[0] - frame.min[0];
    const double height = frame.max[1] - frame.min[1];
    const ymr::Vec<3, double> origin{{frame.min[0], frame.min[1], 0.0}};

    if (!exportReelcastSequences(info, utm, origin, dataFolder)) {
        return Failed;
    }

    ymrv::TileManager tiles(static_cast<float>(m_tileSize), ymrv::vec2f(0, 0),
                            ymrv::vec2f(static_cast<float>(width), static_cast<float>(height)));
    {
        // The generator's temporary files get a folder outside scenarioFolder, so they are neither
        // zipped nor counted in the package's size.
        const std::wstring generatorTemp = ScenarioWorkFolder::create();
        if (generatorTemp.empty()) {
            return Failed;
        }
        const SmartCityGenerator::Settings settings = pipelineGeneratorSettings(
            *model.database, model.resourceRoot, databaseCS, utm, static_cast<int>(m_lod), generatorTemp);
        const StatusResult status = exportLayersAndHeightMap(
            utm.get(), &tiles, info, area, ymr::Vec<2, double>{{frame.min[0], frame.min[1]}}, settings,
            dataFolder, mobile, web);
        // Deleted before the status is looked at, so the folder goes away after a failed export
        // too. The status is then passed on unchanged.
        File::DeleteFolder(generatorTemp, true);
        if (status != Succeeded) {
            return status;
        }
    }

    exportHomePosition(info, utm, origin);
    info.setTerrainLock(static_cast<int>(m_terrainLock));
    exportWatermarks(info, dataFolder);
    if (!exportSkyTexture(dataFolder) || !exportAvatar(dataFolder, mobile, web)) {
        return Failed;
    }

    // Has to come last: it writes the info that the steps above filled in, and it counts the files
    // they left in the scenario folder.
    if (!createJsonFiles(&tiles, name, accountId, groupId, info, scenarioFolder, databaseCS, areaBox,
                         makePublic)) {
        return Failed;
    }
    return Succeeded;
}

// Builds "<work>/<name>/<name>.zip" and returns its path in packagePath, which is filled by the
// built-in run on success alone. The lists of left-out and replaced files are cleared first, so
// that a refused call does not show those of an earlier run.
Scenario::StatusResult Scenario::publish(std::wstring& packagePath, const PublishRequest& request) const
{
    packagePath.clear();
    m_leftOut.clear();
    m_replaced.clear();
    const std::wstring& name = request.name;
    const std::wstring problem = ScenarioName::problem(name);
    if (!problem.empty()) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"The scenario '" + name + L"' cannot be published: " + problem);
        return Failed;
    }
    if (!isValidTileSize(m_tileSize) || !isValidMaxImageSize(m_maxImageSize)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"The scenario '" + name +
                                                 L"' cannot be published: its tile size and texture size "
                                                 L"must be above 0.");
        return Failed;
    }
    // The hook is copied under the lock and called after it is released, so a long-running
    // publisher does not block setPublisher, and one that installs a hook itself does not
    // deadlock.
    Publisher publisher;
    {
        std::lock_guard<std::mutex> lock(pipelineHookMutex());
        publisher = installedPublisher();
    }
    if (publisher) {
        return publisher(*this, request, packagePath);
    }

    const std::wstring work =
        request.workFolder.empty() ? ScenarioWorkFolder::create() : pipelineFolderPath(request.workFolder);
    if (work.empty()) {
        return Failed;
    }
    // A work folder given in the request belongs to the caller and is not deleted here; one made
    // by ScenarioWorkFolder::create belongs to this run.
    const auto dropOwnWorkFolder = [&request, &work] {
        if (request.workFolder.empty()) {
            File::DeleteFolder(work, true);
        }
    };
    // For the scenario "City" the target is "<work>/City/" and the files are generated in
    // "<work>/City/City/". The extra level leaves room for the archive folder and the final zip
    // beside the generated files. An existing target is refused, so nothing from an earlier run is
    // mixed in or overwritten.
    const std::wstring target = work + name + L"/";
    if (File::Exists(target)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Scenario target directory '" + target + L"' already exists.\n");
        dropOwnWorkFolder();
        return Failed;
    }
    // The target, and a work folder given that did not exist yet, are the run's own: a failed
    // run removes them.
    ScenarioTargetFolder made;
    const std::wstring scenarioFolder = target + name + L"/";
    if (!made.make(target) || !File::CheckCreateDirectory(scenarioFolder)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create directory: '" + scenarioFolder + L"'.");
        made.removeMade();
        dropOwnWorkFolder();
        return Failed;
    }
    ymrv::ScenarioInfo info;
    const StatusResult status = publish_impl(name, request.accountId, request.groupId, info, scenarioFolder,
                                             true, true, request.isPublic);
    const std::wstring package = target + name + L".zip";
    if (status != Succeeded || !createZipArchives(scenarioFolder, package)) {
        made.removeMade();
        dropOwnWorkFolder();
        // A failed generation keeps its own status, and a failed zip after a successful one
        // becomes Failed.
        return status != Succeeded ? status : Failed;
    }
    // The package is complete by now, so a folder that cannot be deleted is logged and the run
    // still succeeds. The work folder stays even when this run made it, because the package lies
    // in it.
    if (!File::DeleteFolder(scenarioFolder, true)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The temporary directory: " + scenarioFolder + L" could not be deleted");
    }
    packagePath = package;
    return Succeeded;
}

// iOSPath asks for a mobile package file and webFolder for a web folder; either may be empty, but
// not both. Existing targets are refused before any work is done, which is what later allows a
// failed run to remove its own results without touching files that were there before.
bool Scenario::preview(const std::wstring& name, const std::wstring& iOSPath,
                       const std::wstring& webFolder) const
{
    m_leftOut.clear();
    m_replaced.clear();
    const std::wstring problem = ScenarioName::problem(name);
    if (!problem.empty() || !isValidTileSize(m_tileSize) || !isValidMaxImageSize(m_maxImageSize)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + name + L"' cannot be exported: " +
                          (problem.empty() ? std::wstring(L"its tile size and texture size must be above 0.")
                                           : problem));
        return false;
    }
    // Copied under the lock and called outside it, as in publish.
    Previewer previewer;
    {
        std::lock_guard<std::mutex> lock(pipelineHookMutex());
        previewer = installedPreviewer();
    }
    if (previewer) {
        return previewer(*this, name, iOSPath, webFolder);
    }

    if (!iOSPath.empty() && File::Exists(iOSPath)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"iOS scenario file '" + iOSPath + L"' already exists.\n");
        return false;
    }
    // The web export goes into a subfolder named after the scenario: "out" and "City" give
    // "out/City/". An empty webFolder stays empty and means that no web export is wanted.
    const std::wstring webTarget =
        webFolder.empty() ? std::wstring() : pipelineFolderPath(webFolder) + name + L"/";
    if (!webTarget.empty() && File::Exists(webTarget)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Web scenario target directory '" + webTarget + L"' already exists.\n");
        return false;
    }
    if (iOSPath.empty() && webTarget.empty()) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + name +
                          L"' was not exported: neither a package file nor a web folder "
                          L"was given.");
        return false;
    }

    // The packages are assembled in a folder of this run's own and leave it whole: the web folder
    // is moved into the target at the end, so that no step writes through a link that was put in
    // the target meanwhile.
    const std::wstring work = ScenarioWorkFolder::create();
    if (work.empty()) {
        return false;
    }
    const std::wstring scenarioFolder = work + name + L"/";
    // Mobile package alone: the web flag is off, no page is copied, and the zip is written
    // straight to iOSPath. The && chain stops at the first failure, and the work folder is deleted
    // either way.
    if (webTarget.empty()) {
        ymrv::ScenarioInfo info;
        const bool written =
            File::CheckCreateDirectory(scenarioFolder) &&
            publish_impl(name, L"", 0, info, scenarioFolder, true, false, false) == Succeeded &&
            zipScenario(scenarioFolder, iOSPath, isDdsFile);
        File::DeleteFolder(work, true);
        return written;
    }

    // The web target and the parents of it that the user's path lacked are the run's own: a
    // failed run removes them, and no folder that was there before.
    ScenarioTargetFolder made;
    // The target is made before the long generation step, so a path that cannot be written fails
    // early.
    if (!made.make(webTarget) || !File::CheckCreateDirectory(scenarioFolder)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create directory: '" + scenarioFolder + L"'.");
        made.removeMade();
        File::DeleteFolder(work, true);
        return false;
    }
    ymrv::ScenarioInfo info;
    const bool mobile = !iOSPath.empty();
    // The mobile package is zipped before the page goes in, which it does not carry.
    bool written = publish_impl(name, L"", 0, info, scenarioFolder, mobile, true, false) == Succeeded &&
                   (!mobile || zipScenario(scenarioFolder, iOSPath, isDdsFile));
    // Remembers that this run wrote iOSPath, because written may still turn false in the steps
    // below. The file is then removed at the end, so that no mobile package is left from a run
    // reported as failed.
    const bool zipped = written && mobile;
    written = written && copyWebFiles(scenarioFolder, true);
    if (written) {
        // zipScenario checks for links in the mobile case only, and before the page is copied. The
        // folder is about to be moved as a whole, so it is checked again in its final state.
        const QString link = linkUnder(scenarioFolder);
        if (!link.isEmpty()) {
            KVO_LOG_ERROR(scenariolog::Scenario,
                          L"Scenario Export: the folder holds a link that the export did not make: " +
                              link.toStdWString());
        }
        written = link.isEmpty() && made.moveIn(scenarioFolder, name);
    }
    // Deleted after moveIn, which takes the scenario folder out of it. Until then the only copy of
    // the web export lies here.
    File::DeleteFolder(work, true);
    if (!written) {
        made.removeMade();
        if (zipped) {
            File::Remove(iOSPath);
        }
    }
    return written;
}

// Makes the two inner packages in the archive folder, zips them together into packagePath and
// deletes them again. scenarioFolder is changed on the way: it holds the web page afterwards, so
// the mobile package has to come first.
bool Scenario::createZipArchives(const std::wstring& scenarioFolder, const std::wstring& packagePath) const
{
    const std::wstring archiveFolder = archiveFolderOf(scenarioFolder);
    if (!File::CheckCreateDirectory(archiveFolder)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create directory: '" + archiveFolder + L"'.");
        return false;
    }
    const std::wstring mobilePackage = File::ConcatPaths(archiveFolder, L"iOS.qmsz");
    const std::wstring webPackage = File::ConcatPaths(archiveFolder, L"Web.zip");
    if (!zipScenario(scenarioFolder, mobilePackage, isDdsFile)) {
        return false;
    }
    // The page is filled with the service's location for the shared resources, which are therefore
    // not copied into the package. If either step fails, the finished mobile package is removed,
    // as it is of no use without the web one.
    if (!copyWebFiles(scenarioFolder, false) || !zipScenario(scenarioFolder, webPackage, isPvrFile)) {
        File::Remove(mobilePackage);
        return false;
    }
    // The filter returns true for what is left out, so everything except the two inner packages is
    // skipped, whatever else lies in the archive folder.
    const bool zipped = File::ZipContentOfFolder(archiveFolder, packagePath, [](const wchar_t* path) {
        const std::wstring fileName = File::FileName(path);
        return fileName != L"iOS.qmsz" && fileName != L"Web.zip";
    });
    if (!zipped) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"Scenario Export: Failed to generate publishable ZIP file for [" + scenarioFolder +
                          L".");
    }
    // Runs after a failed zip as well. A package that cannot be deleted is logged and does not
    // change the result, which depends on the outer zip alone.
    for (const std::wstring& package : {mobilePackage, webPackage}) {
        if (!File::Remove(package)) {
            KVO_LOG_ERROR(scenariolog::Scenario,
                          L"The temporary file: " + package + L" could not be deleted");
        }
    }
    return zipped;
}

// Makes just the mobile package and leaves it in place. A path with a closing separator, such as
// "w/City/", puts it into the sibling folder "w/Scenario", and "w/City" puts it into "w".
bool Scenario::createIOSZipArchive(const std::wstring& scenarioFolder) const
{
    const std::wstring archiveFolder =
        File::BaseName(scenarioFolder).empty() ? scenarioFolder + L"/../Scenario" : scenarioFolder + L"/../";
    return zipScenario(scenarioFolder, File::ConcatPaths(archiveFolder, L"iOS.qmsz"), isDdsFile);
}

} // namespace kvo
