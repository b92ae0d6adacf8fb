#pragma once
// The record of one scenario of a city model: the area of interest, tiling and texture size,
// generator level of detail, home camera, navigation and watermark options, the timeline
// storyboards to include, and where and by whom it was last exported. The scenario store keeps
// the records of the active model (ScenarioManager); records are shared through shared_ptr.
//
// The region is shared, never cloned: a copy of a record sees changes made to the buffer
// through the original, while setRegion on one record leaves the other alone.
//
// A tile size that is not above 0 (or not a number) and a texture size of 0 can never be
// stored: their setters refuse them (false) and keep the value before.

#include "scenario_plugin/Core/StaticSet.h"
#include "scenario_plugin/ScenarioPluginExport.h"

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_SmartCity/GeneratorLOD.h"
#include "YMR_SmartCity/SmartCityGenerator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QPixmap;

namespace ymrv {
class ScenarioInfo;
class TileManager;
} // namespace ymrv

namespace kvo {

class SRSCoordSys;
class TileExportTimeline;

class YMR_SCENARIO_EXPORT Scenario
{
public:
    enum TerrainLock : int
    {
        None = 0,
        AboveTerrain = 1
    };
    // The result of a publishing run: failed runs say why in the log; a cancelled run was
    // interrupted by the user.
    enum StatusResult : int
    {
        Succeeded = 0,
        Failed = 1,
        Cancelled = 2
    };
    // What a publishing run is given: the scenario's name (the package's base name), the target
    // account and group, whether the online scenario is public, and the folder the package goes
    // into (made by the caller, who removes it; empty: the run makes a fresh one under the host's
    // temporary folder, and the package's folder two levels up is the caller's to remove).
    struct PublishRequest
    {
        std::wstring name;
        std::wstring accountId;
        int groupId = 0;
        bool isPublic = false;
        std::wstring workFolder;
    };
    // Stand-ins for the pipeline that tests of the callers install; null runs the pipeline.
    using Publisher =
        std::function<StatusResult(const Scenario&, const PublishRequest&, std::wstring& packagePath)>;
    static void setPublisher(Publisher publisher);
    using Previewer = std::function<bool(const Scenario&, const std::wstring& name,
                                         const std::wstring& iOSPath, const std::wstring& webFolder)>;
    static void setPreviewer(Previewer previewer);

    static const unsigned int ThumbnailWidth;
    static const unsigned int ThumbnailHeight;

    Scenario();
    Scenario(const Scenario& other);
    Scenario& operator=(const Scenario& other);
    ~Scenario();

    // Builds the publishable package from the host's active model: work folder + name + "/" +
    // name + ".zip", holding exactly "iOS.qmsz" (the scenario without ".dds" files) and "Web.zip"
    // (with the viewer page, without ".pvr" files); packagePath names it on success and is empty
    // otherwise. The name, tile size and texture size are checked before anything is written.
    // Failed (reason logged, "Core\Scenario") or Cancelled leave nothing of the run behind.
    //
    // publish and preview may run on a worker thread: what they need of the host's document and
    // view they read through queued calls on the GUI thread, which must run an event loop
    // meanwhile (the host's modal wait does).
    StatusResult publish(std::wstring& packagePath, const PublishRequest& request) const;
    // Writes the scenario to files: the mobile package at iOSPath and the web package as the
    // folder webFolder + name + "/" + name + "/" with its viewer page and shared resources, each
    // only when its path is not empty. False (logged) for a refused name or size, for a target
    // that exists already, for no target at all, or when a package was not written whole. A
    // failed preview leaves nothing it made (the web folder and the parents of it that it made,
    // the mobile package) and removes nothing else.
    bool preview(const std::wstring& name, const std::wstring& iOSPath, const std::wstring& webFolder) const;
    // The files the last publish or preview of this record left out of its package: resources
    // that lie outside the model's folders and the user's resource libraries (absolute paths,
    // sorted). Callers tell the user; a copy of the record starts without any.
    std::vector<std::wstring> resourcesLeftOut() const;
    // The textures the last publish or preview could not read and packaged as the grey
    // placeholder, as the data names them (sorted). Callers tell the user.
    std::vector<std::wstring> texturesReplaced() const;

    std::shared_ptr<GeometryBuffer> getRegion() const { return m_region; }
    void setRegion(const std::shared_ptr<GeometryBuffer>& region) { m_region = region; }

    static bool isValidTileSize(double size);
    static bool isValidMaxImageSize(uint64_t size) { return size > 0; }
    double getTileSize() const { return m_tileSize; }
    bool setTileSize(double size);
    uint64_t getMaxImageSize() const { return m_maxImageSize; }
    bool setMaxImageSize(uint64_t size);

    GeneratorLOD getLoD() const { return m_lod; }
    void setLoD(GeneratorLOD lod) { m_lod = lod; }

    std::wstring getLastSaveDir() const { return m_lastSaveDir; }
    void setLastSaveDir(const std::wstring& value) { m_lastSaveDir = value; }
    std::wstring getLastSaveITunes() const { return m_lastSaveITunes; }
    void setLastSaveITunes(const std::wstring& value) { m_lastSaveITunes = value; }
    std::wstring getLastEditDate() const { return m_lastEditDate; }
    void setLastEditDate(const std::wstring& value) { m_lastEditDate = value; }
    std::wstring getUserName() const { return m_userName; }
    void setUserName(const std::wstring& value) { m_userName = value; }
    std::wstring getDescription() const { return m_description; }
    void setDescription(const std::wstring& value) { m_description = value; }
    std::wstring getProposalName() const { return m_proposalName; }
    void setProposalName(const std::wstring& value) { m_proposalName = value; }

    bool getWatermarkOverride() const { return m_watermarkOverride; }
    void setWatermarkOverride(bool value) { m_watermarkOverride = value; }

    // Scenarios select their sequences through the timeline storyboards: the Reelcast selection
    // stays empty and its autoplay index -1, whatever is set.
    const StaticSet<uint64_t>& getReelcastSequences() const { return m_reelcastSequences; }
    void setReelcastSequences(const std::vector<uint64_t>&) {}
    int getReelcastAutoPlaySequence() const { return m_reelcastAutoPlaySequence; }
    void setReelcastAutoPlaySequence(int) {}

    const StaticSet<uint64_t>& getTimelineStoryboards() const { return m_timelineStoryboards; }
    void setTimelineStoryboards(const std::vector<uint64_t>& indexes) { m_timelineStoryboards = indexes; }
    int getTimelineAutoPlayStoryboard() const { return m_timelineAutoPlayStoryboard; }
    // Below -1 gives -1 (none); always clears the Reelcast autoplay sequence.
    void setTimelineAutoPlayStoryboard(int index);

    // Base64 PNG of ThumbnailWidth by ThumbnailHeight pixels; never stored in the store file.
    std::string getHomeThumbnail() const { return m_homeThumbnail; }
    void setHomeThumbnail(const std::string& value) { m_homeThumbnail = value; }

    TerrainLock getTerrainLock() const { return m_terrainLock; }
    void setTerrainLock(TerrainLock lock) { m_terrainLock = lock; }

    // Geocentric world coordinates of the host's 3D view.
    ymr::Vec<3, double> getCameraPosition() const { return m_cameraPosition; }
    ymr::Vec<3, double> getCameraLookAt() const { return m_cameraLookAt; }
    void setHomePosition(const ymr::Vec<3, double>& position, const ymr::Vec<3, double>& lookAt);
    bool isHomePositionInitialized() const { return m_homePositionInitialized; }
    // A home camera that looks down on the whole area of interest from above its far corner,
    // standing on the ground of the active 3D view. Without an active view (a WARN line) or an
    // area the home camera stays as it was. GUI thread.
    void initDefaultHomePosition();
    // A picture of the active 3D view as Base64 PNG text, opaque, width by height pixels; also
    // into pixmap when given. Empty on any failure (no view, a side outside 1..16384). Processes
    // pending events: GUI thread only.
    static std::string CreateHomePositionThumbnail(unsigned int width, unsigned int height, QPixmap* pixmap);

    bool enableITunesPackage() const { return m_iTunesPackage; }
    void enableITunesPackage(bool value) { m_iTunesPackage = value; }
    bool enableWebPackage() const { return m_webPackage; }
    void enableWebPackage(bool value) { m_webPackage = value; }
    bool openInBrowser() const { return m_openInBrowser; }
    void openInBrowser(bool value) { m_openInBrowser = value; }
    bool showFilesAfterPublishing() const { return m_showFilesAfterPublishing; }
    void showFilesAfterPublishing(bool value) { m_showFilesAfterPublishing = value; }

    // A tile grid of more tiles than this is refused: the export would run for days.
    static constexpr int64_t MaxExportTiles = int64_t(1) << 22;

private:
    friend class ScenarioTileExportTest;
    friend class ScenarioPlacedModelTest;
    friend class ScenarioPublishBench;

    // The tiles of every layer of the model over the tile grid, the ground image "lod.rgb" (".dds"
    // and ".pvr") and the height field "hf.grd" of the ground layer, into dataFolder; the tile
    // table, the coordinate system, the origin and the layer labels into the records. area: the
    // projected area of interest; origin: its minimum corner, which the package's coordinates
    // are relative to. Failed (logged) when the grid is too large or a file could not be written;
    // Cancelled, without ground image and height field, when the progress was interrupted.
    // timeline: when given, the steps of every thread are recorded into it.
    StatusResult
    exportLayersAndHeightMap(const SRSCoordSys* utm, ymrv::TileManager* tiles, ymrv::ScenarioInfo& info,
                             const std::shared_ptr<GeometryBuffer>& area, const ymr::Vec<2, double>& origin,
                             const SmartCityGenerator::Settings& settings, const std::wstring& dataFolder,
                             bool mobile, bool web, TileExportTimeline* timeline = nullptr) const;

    // The generation run: fills scenarioFolder (ending with "/") with the package's files.
    // mobile and web choose the texture forms written (".pvr", ".dds").
    StatusResult publish_impl(const std::wstring& name, const std::wstring& accountId, int groupId,
                              ymrv::ScenarioInfo& info, const std::wstring& scenarioFolder, bool mobile,
                              bool web, bool makePublic) const;
    bool createZipArchives(const std::wstring& scenarioFolder, const std::wstring& packagePath) const;
    bool createIOSZipArchive(const std::wstring& scenarioFolder) const;
    // The region published: the record's region when its box is valid, else the active model's
    // extent; an empty geometry when there is neither. Reads the active document: GUI thread.
    GeometryBuffer getAreaOfInterest() const;
    // Writes "scenario.json" and "metadata.json"; false when either could not be written.
    // areaBox: the area of interest's box in the model's coordinate system.
    bool createJsonFiles(const ymrv::TileManager* tiles, const std::wstring& name,
                         const std::wstring& accountId, int groupId, ymrv::ScenarioInfo& info,
                         const std::wstring& scenarioFolder, const std::shared_ptr<SRSCoordSys>& databaseCS,
                         const ymr::BBox2d& areaBox, bool makePublic) const;
    // Copies the web viewer page into scenarioFolder + "html/": with shared, its resources beside
    // it; without, the page refers to the service's copy of them. False (logged) when a file of
    // them could not be written: the web package would not show.
    bool copyWebFiles(const std::wstring& scenarioFolder, bool shared) const;

    // Tests reach the steps of the generation run through it.
    friend struct ScenarioTestAccess;

    // Steps of the generation run; each reads the host's document and view on the GUI thread and
    // reports its own failures in the log. Those that return false stop the run: the package would
    // miss or carry a broken file.
    // The home camera in the package frame (utm, relative to origin); a scenario without one
    // gets the default home.
    void exportHomePosition(ymrv::ScenarioInfo& info, const SRSCoordSysPtr& utm,
                            const ymr::Vec<3, double>& origin) const;
    // The document's watermark images under dataFolder/Watermarks/<name>/, converted for the
    // viewers; a watermark that fails at any step is left out.
    void exportWatermarks(ymrv::ScenarioInfo& info, const std::wstring& dataFolder) const;
    // The view's sky as dataFolder/sky/sky.dds, converted; nothing when the view has none. A sky
    // image of another kind (PNG, JPEG) is converted as the package's other textures are, and
    // sky.dds is the converted DDS. A sky that cannot be read is left out (WARN). False when a
    // sky file could not be written.
    bool exportSkyTexture(const std::wstring& dataFolder) const;
    // The mobile viewer's avatar model with its textures, from the resource root's "Mobile".
    // False when the avatar there could not be converted or written whole.
    bool exportAvatar(const std::wstring& dataFolder, bool mobile, bool web) const;
    // The chosen timeline storyboards as Reelcast sequences (thumbnails under
    // dataFolder/Reelcast/), camera positions in coordSys relative to origin. False (logged,
    // naming the storyboard) when a chosen storyboard is not in the document's timeline or cannot
    // be exported, or when a storyboard's thumbnail could not be written: the package would lack a
    // tour that the scenario asks for.
    bool exportReelcastSequences(ymrv::ScenarioInfo& info, const SRSCoordSysPtr& coordSys,
                                 const ymr::Vec<3, double>& origin, const std::wstring& dataFolder) const;
    // The default home camera over the area of interest; false without an active view or area.
    bool defaultHomePosition(ymr::Vec<3, double>& position, ymr::Vec<3, double>& lookAt) const;

    // Written by a publishing run on its worker thread, read by the caller after it; not part of
    // the record (copies start empty).
    class LeftOutFiles
    {
    public:
        LeftOutFiles() = default;
        LeftOutFiles(const LeftOutFiles&) {}
        LeftOutFiles& operator=(const LeftOutFiles&) { return *this; }
        void clear();
        void add(const std::vector<std::wstring>& files);
        std::vector<std::wstring> get() const;

    private:
        mutable std::mutex m_mutex;
        std::vector<std::wstring> m_files;
    };
    mutable LeftOutFiles m_leftOut;
    mutable LeftOutFiles m_replaced;

    std::shared_ptr<GeometryBuffer> m_region;
    double m_tileSize = 200.0;
    uint64_t m_maxImageSize = 256;
    GeneratorLOD m_lod = GeneratorLOD_Medium;
    std::wstring m_lastSaveDir;
    std::wstring m_lastSaveITunes;
    std::wstring m_lastEditDate;
    std::wstring m_userName;
    std::wstring m_description;
    std::wstring m_proposalName;
    bool m_watermarkOverride = false;
    StaticSet<uint64_t> m_reelcastSequences;
    int m_reelcastAutoPlaySequence = -1;
    StaticSet<uint64_t> m_timelineStoryboards;
    int m_timelineAutoPlayStoryboard = -1;
    std::string m_homeThumbnail;
    TerrainLock m_terrainLock = None;
    ymr::Vec<3, double> m_cameraPosition;
    ymr::Vec<3, double> m_cameraLookAt;
    bool m_homePositionInitialized = false;
    bool m_iTunesPackage = false;
    bool m_webPackage = true;
    bool m_openInBrowser = false;
    bool m_showFilesAfterPublishing = true;
};

} // namespace kvo
