#pragma once
// The library's handle on one city model: a model database file (the city URI) with a folder
// of resource files beside it. Made by CoreCityModelManager::createCityModelInstance and opened
// or created once by the manager, which hands it out in shared pointers. A host derives from it
// to be told of property and data-source changes.
//
// The City-row getters throw std::runtime_error("Could not access model item in database.")
// when the model has no City row; setters report nothing.

#include "core_api/CoreApiExport.h"
#include "core_api/Data/NewCityModelConfig.h"

#include "core_api/Data/ClassFeatureID.h"

#include "YMR_Core/BBox.h"
#include "YMR_Core/DateTime.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/RecursiveMutex.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/Units.h"
#include "YMR_Data/ClassType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvo {
class City;
class Database;
class Dom;
class ITileCacheStorage;
struct FbxExportConfig;
} // namespace kvo

namespace kvo::api {

struct DataImportConfig;

class YMR_COREAPI_EXPORT CoreCityModel
{
public:
    CoreCityModel();
    // Removes the model's temp data folder; the database closes with the last share of it.
    virtual ~CoreCityModel();
    CoreCityModel(const CoreCityModel&) = delete;
    CoreCityModel& operator=(const CoreCityModel&) = delete;

    // Opens the model database at path and sets up the model's folders; false on failure
    // (logged, except for a database that does not open or has no City row).
    virtual bool open(const std::wstring& path, const std::wstring& resourceFolder,
                      const std::wstring& assetsFolder, bool* flag);
    // Creates a new model at path (which must not exist): the model database in the model
    // coordinate system of config ("LL84" when none is given), its files folder with the styles
    // copied from resourceFolder, and the City row (description, boundary, default sky); then
    // opens it and stores the user coordinate system. False on failure (logged): a failure
    // before the model is complete removes the database file and its files folder, so that the
    // path is free for another attempt; a model that is complete but does not open stays. A user coordinate
    // system that is not recognised is logged (INFO) and left unset; create still returns true.
    virtual bool create(const NewCityModelConfig& config, const std::wstring& path,
                        const std::wstring& resourceFolder, const std::wstring& assetsFolder);
    // The open model database (owned by the model; valid while the model lives); null before open.
    virtual kvo::Database* Db() const;
    // The model's tile-cache storage (owned by the model); null before open.
    virtual kvo::ITileCacheStorage* tcStorage() const;

    // Folders; each ends in "/". None takes a lock.
    virtual std::wstring getCityUri() const;
    virtual std::wstring getCityDataFolder() const;
    virtual std::wstring getUnverDataFolder() const;
    virtual std::wstring getResourceDataFolder() const;
    virtual std::wstring getAssetsDataFolder() const;
    virtual std::wstring getStylesDataFolder() const;
    virtual std::wstring getSkiesDataFolder() const;
    virtual std::wstring getTempDataFolder() const;

    // Properties (City row).
    virtual std::wstring getName() const;
    virtual std::wstring getDescription() const;
    virtual void setDescription(const wchar_t* description);
    virtual bool hasUserBoundary() const;
    virtual kvo::GeometryBufferPtr getBoundary(bool withExtent) const;
    virtual void setBoundary(const kvo::GeometryBufferPtr& boundary);
    virtual ymr::BBox2d getExtent(bool flag) const;
    virtual bool hasGenerationTime() const;
    virtual kvo::DateTime getGenerationTime() const;
    virtual void setGenerationTime(const kvo::DateTime& time);
    virtual kvo::SRSCoordSysPtr getUserCS() const;
    virtual void setUserCS(const kvo::SRSCoordSysPtr& cs);
    virtual kvo::Unit getUnitSystem() const;
    virtual void setUnitSystem(kvo::Unit unit);
    virtual kvo::SkyType getSkyType() const;
    virtual void setSkyType(kvo::SkyType type);
    virtual std::wstring getSkyTextureFileName() const;
    virtual void setSkyTextureFileName(const wchar_t* path);
    virtual double getMaxTileSize() const;
    virtual void setMaxTileSize(double size);
    // Records a named undo step of the model's features.
    virtual void createUndoCheckpoint(const char* name);
    virtual std::wstring getDefaultTerrainStyle() const;
    virtual void setDefaultTerrainStyle(const wchar_t* style);
    // Size of the database file plus every file below the model data folder.
    virtual int64_t bytesOnDisk() const;

    // Data sources: one import configuration per data-source row. getDataImportConfig gives
    // the configuration of the row id, also when reading it failed; empty when there is no such
    // row or it names no provider. getDataImportConfigs pushes every configuration that could
    // be made and read, in row order, until out returns false. Neither takes the model's lock.
    virtual std::shared_ptr<DataImportConfig> getDataImportConfig(int64_t id) const;
    virtual void getDataImportConfigs(kvo::IEnumerate<std::shared_ptr<DataImportConfig>>& out) const;

    // Called by import configurations after they save or remove their data-source row.
    // Does nothing here; a host override is told of the change.
    virtual void signalDataSourceChange() const;

    // Model JSON: sets "ExportDate", "Name", "Description", "CoordSys", "CoordSysUcs",
    // "Boundary" (GeoJSON, only with a user boundary) and "DataSources" (one data-source object
    // per configuration) in json, replacing members of those keys. Passwords are written as
    // the sentinel. Throws what the property getters throw.
    void toJson(kvo::Dom& json) const;
    // Imports every element of "DataSources" as a new data source of this model (with commit);
    // the other members are ignored. False when "DataSources" is not an array or when any
    // element could not be made or imported (the others are still imported).
    // The caller is asked (confirmConnection, given the configuration to show) for each source
    // that reaches beyond local files (kvo::NetworkLocation) and for each that carries a mapping
    // script from a document this model did not write and seal (toJson's "Seal"; such scripts
    // are kept, marked untrusted). A confirmed source is imported under ImportConsent (network
    // allowed, script run in its sandbox); an unconfirmed one, or any without the callback, is
    // imported cut off from the network and without running the script: it fails, and stays
    // recorded as a data source of the model.
    bool importFromJson(const kvo::Dom& json);
    bool importFromJson(const kvo::Dom& json,
                        const std::function<bool(const DataImportConfig&)>& confirmConnection);

    // Exports (the city generator makes the models of a region; the coordinates of the file
    // are in the best-fitting UTM projection of the region unless a system is given).
    //
    // FBX of the listed features inside region (model database coordinates), moved by the
    // centre of the region's box; flag true adds the ground of the region (terrain classes).
    virtual bool exportModel(const wchar_t* targetFile, const std::vector<kvo::ClassFeatureID>& features,
                             const kvo::GeometryBuffer& region, bool flag) const;
    // FBX of the classes of the layers (all feature classes when no layer matches) inside
    // region, moved by offset, with the ground when flag is true; cs is recorded as the
    // file's system.
    virtual bool exportModel(const wchar_t* targetFile, kvo::IEnumeration<uint64_t>& layerIds,
                             const kvo::GeometryBuffer& region, const kvo::SRSCoordSysPtr& cs,
                             const ymr::Vec<3, double>& offset, bool flag) const;
    // The offset that the feature overload of exportModel takes off every coordinate for
    // region: the centre of the region's box in its UTM zone (the file's "Georeference" node and
    // side file carry it too). Zero when the model is not open or the region has no projection.
    ymr::Vec<3, double> fbxExportOffset(const kvo::GeometryBuffer& region) const;
    // A model exchange file in cs of the classes of the layers inside region: the features with
    // their attributes and the existing ground, existing transportation and proposed ground
    // surfaces (each without what an earlier one holds). The file is made under a temporary
    // name and replaces targetFile only when complete.
    virtual bool exportQmx(const wchar_t* targetFile, kvo::IEnumeration<uint64_t>& layerIds,
                           const kvo::GeometryBuffer& region, const kvo::SRSCoordSysPtr& cs) const;
    // Quantity take-off of the proposed against the existing ground (the ground layer's classes)
    // inside the region polygon: net (fill - cut), cut, fill and the 3D area of the proposed
    // ground in the region, in cubic and square metres. It is computed in the model's own plane
    // when the model is projected, else in the region's UTM projection. Each pointer
    // may be null. False (logged) without a region, without the surfaces it needs or when they
    // do not meet. A region that the two surfaces cover only in part is taken over the covered
    // part, and lastRunNotes says how much of it is not covered.
    virtual bool computeQTO(const kvo::GeometryBuffer* region, double* net, double* cut, double* fill,
                            double* area) const;
    // What the last export (exportModel, exportQmx) or take-off (computeQTO) of this model left
    // out or could not cover, one line each (how many, of what, why); empty when nothing.
    std::vector<std::wstring> lastRunNotes() const;
    // The share (0 to 1) of the region of the last take-off that the two ground surfaces do not
    // both cover; 0 before any.
    double lastTakeOffUncovered() const;

    // A valid model name is not empty without its blanks and holds none of " \ / : * ? < > |.
    // The first overload appends each invalid character found (once, in that order) to invalid,
    // which the caller passes empty.
    static bool ValidateCityName(const wchar_t* name, std::wstring& invalid);
    // Hands one message to messages when the name is invalid.
    static bool ValidateCityName(const wchar_t* name, kvo::IEnumerate<const wchar_t*>& messages);

protected:
    // Fills an FBX export configuration: target, flag, folder, system, offset, the folders
    // models are looked up in, and the display names of the classes.
    void setupFbxExport(kvo::FbxExportConfig& config, const wchar_t* targetFile, bool flag,
                        const kvo::SRSCoordSysPtr& cs, const ymr::Vec<3, double>& offset) const;

    // Called once by each setter that changed the City row, with the column's name, while the
    // setter holds the model's lock. Does nothing here.
    virtual void signalPropertyUpdate(const wchar_t* column);

private:
    void setRunNotes(std::vector<std::wstring> notes) const;
    void writeCity(const wchar_t* column, const std::function<void(kvo::City&)>& set);

    std::wstring m_cityUri;
    std::shared_ptr<kvo::Database> m_db;
    // The database create just made, taken by the open it calls instead of opening the file again.
    std::shared_ptr<kvo::Database> m_created;
    std::unique_ptr<kvo::ITileCacheStorage> m_tcStorage;
    std::wstring m_resourceDataFolder;
    std::wstring m_assetsDataFolder;
    std::wstring m_stylesDataFolder;
    std::wstring m_tempDataFolder;
    mutable kvo::RecursiveMutex m_lock;
    // What the last export or take-off left out (lastRunNotes), under m_lock.
    mutable std::vector<std::wstring> m_runNotes;
    mutable double m_takeOffUncovered = 0;
};

} // namespace kvo::api
