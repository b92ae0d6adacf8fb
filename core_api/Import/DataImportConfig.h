#pragma once
// One data source of a city model: what to import, into which class of the model, how the
// objects are placed and shown, and when it was last imported. The abstract base of the
// configuration kinds (one per provider kind). A configuration is persisted as one data-source
// row of the model database and written to and read from a JSON object; it creates the
// importer that runs its import.
//
// Ownership: configurations live in shared pointers made for their concrete class (the
// destructor is not virtual). The model and its database are not owned and must outlive the
// configuration. GUI thread only, except the credential cache (CredentialCache), which is
// shared under its lock.
//
// Failures are reported by return values and log lines; exceptions of the model database pass
// through.

#include "core_api/CoreApiExport.h"

#include "YMR_Core/BBox.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/SRSCoordSys.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvo {
class Database;
class Dom;
class PropertyBag;
// How an import is anchored (0 none, 1 bottom centre, 2 centre, 3 minimum corner).
using AnchorType = int32_t;
} // namespace kvo

namespace kvo::api {

class CoreCityModel;
class DataImporter;
class SelectionSet;

struct YMR_COREAPI_EXPORT DataImportConfig
{
    using Ptr = std::shared_ptr<DataImportConfig>;
    // Makes a configuration of one kind for a model (nothing but the constructor's values).
    using Factory = std::function<Ptr(const CoreCityModel*)>;

    explicit DataImportConfig(const CoreCityModel* model);
    DataImportConfig(const DataImportConfig&) = default;
    DataImportConfig& operator=(const DataImportConfig&) = default;

    // --- Virtual operations, in slot order ---------------------------------------------------
    virtual const wchar_t* providerGuid() const = 0;
    // dateOfImport, or null when it is empty.
    virtual const wchar_t* getDateOfImport() const;
    virtual const char* sourceTypeName() const = 0;
    // Takes the first candidate target class when none is set.
    virtual void setupDefaults();
    // Bit set of placement capabilities; bit 2 lets a source without a real coordinate system
    // be placed by position in posCoordSys.
    virtual int getGeoLocationCapabilities() const = 0;
    // Once imported only the current target class; before that the kind's candidates.
    virtual void potentialTargetClasses(kvo::IEnumerate<const wchar_t*>& out) const;
    // False when something is missing; incompleteReason() then says what.
    virtual bool isComplete() const;
    virtual bool hasBeenImported() const;
    virtual bool sourceAvailable() const = 0;
    // Writes the data-source row (inserted the first time); the password of the connection
    // string goes to the credential cache, the row keeps the sentinel.
    virtual void save() const;
    // Reads the data-source row id (id <= 0: the current one); false when the row cannot be read
    // or its GUID is not in GUID form. Migrates an older property-bag configuration text.
    virtual bool read(int64_t id);
    // Runs the import (saving the row first when it has none). False when incomplete, when the
    // importer fails or is cancelled; then the model is as before the run and dateOfImport is
    // unchanged. Null pointers are not written.
    virtual bool import(ymr::BBox2d* affectedArea, uint64_t* inserted, uint64_t* updated, uint64_t* removed,
                        bool commit);
    // Plan extent of the imported objects; the empty box when incomplete.
    virtual ymr::BBox2d queryExtent() const;
    // Extent of the source in source units scaled to metres (unless geographic).
    virtual ymr::BBox3d srcExtent() const;
    // Removes the objects and the row; nothing for an id below 0.
    virtual void remove(ymr::BBox2d* affectedArea, uint64_t* removed);
    // Removes the objects, clears the date of import and saves the row.
    virtual void removeFeatures(ymr::BBox2d* affectedArea, uint64_t* removed);
    // Adds the data source's objects to the selection (union).
    virtual void addFeaturesTo(SelectionSet* selection);
    virtual const wchar_t* getResourcePath() const;
    virtual const wchar_t* getAbsResourcePath() const;
    // WKT of a coordinate system found in the source; null here.
    virtual const wchar_t* detectCoordSysWktInSource() const;
    virtual bool isFileBased() const = 0;
    virtual void getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const = 0;
    virtual void setSourceFiles(kvo::IEnumeration<const wchar_t*>& files) = 0;
    // True when the connection string carries the password sentinel (no usable password); user
    // then receives the stored user name, when there is one.
    virtual bool needsConnectionCredentials(std::wstring& user) const;
    // Returns true and changes nothing here (kinds with connections override it).
    virtual bool setConnectionCredentials(const std::wstring& user, const std::wstring& password);

protected:
    // Puts the cached whole connection string in place of one read with the sentinel.
    virtual void retrieveCachedConnectionCredentials() const;
    virtual void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const = 0;
    // A new importer for this configuration, or an empty pointer.
    virtual std::shared_ptr<DataImporter> createImporter() const = 0;
    // Reads the kind's "Config" object; false when it lacks what the kind needs.
    virtual bool decode(const kvo::Dom& config) = 0;
    // Reads the kind's older property-bag form; false when the bag is not one of this kind.
    virtual bool decode(const kvo::PropertyBag& bag) = 0;
    virtual void encode(kvo::Dom& config) const = 0;
    // The kind's resource sub-folder (one folder name, no separators).
    virtual std::wstring subFolderName() const = 0;

public:
    // --- Non-virtual members --------------------------------------------------------------------
    const CoreCityModel* cityModel() const { return model; }
    kvo::Database* db() const { return database; }
    int64_t id() const { return dataSourceId; }
    const wchar_t* guid() const { return dataSourceGuid.c_str(); }
    // Coordinate systems made from sourceCoordSys and posCoordSys, cached per code; null for an
    // empty or unknown code.
    const std::shared_ptr<kvo::SRSCoordSys>& srcCS() const;
    const std::shared_ptr<kvo::SRSCoordSys>& posCS() const;

    // The data-source JSON object (a password in the connection string is written as the
    // sentinel).
    void toJson(kvo::Dom& json) const;
    // Reads the members of a data-source JSON object, then the kind's "Config".
    void configureByJson(const kvo::Dom& json);

    // A new configuration of the kind whose GUID equals providerGuid exactly; empty otherwise.
    static Ptr Create(const CoreCityModel* model, const wchar_t* providerGuid);
    // A configuration from a data-source JSON object ("Provider" names the kind); a new data
    // source (new GUID, id 0, not imported). Empty without "Provider" or for an unknown kind.
    static Ptr Create(const CoreCityModel* model, const kvo::Dom& json);
    // Registers the factory of a kind under its GUID (replacing an earlier one). The kinds of
    // this library register when it loads; false for a null or empty GUID.
    static bool RegisterKind(const wchar_t* providerGuid, Factory factory);

    // True when the last import() stopped because the user cancelled it.
    bool importWasCancelled() const { return lastImportCancelled; }
    // Why the last import() failed (the ERROR lines it wrote, or what is incomplete); empty
    // after a successful import.
    const std::wstring& importError() const { return lastImportError; }
    // What the last import() reported without failing (source rows it skipped), oldest first.
    const std::vector<std::wstring>& importNotes() const { return lastImportNotes; }
    // Why isComplete() is false (what is missing and what to set); empty when it is complete.
    std::wstring incompleteReason() const;
    // True when absPath lies inside the model's "Resources/" folder (below the files folder):
    // every folder an import writes or deletes must.
    bool isInsideModelResources(const std::wstring& absPath) const;

protected:
    ~DataImportConfig() = default;
    // resourcePath = "/Resources/" + subFolderName() + "/" + GUID + "/", and its absolute form.
    void refreshResPath() const;
    // Reports the import as the usage waypoint "QDX.DataImported".
    void logUXR(const std::shared_ptr<DataImporter>& importer, const std::wstring& previousDateOfImport);

public:
    // --- Members, in declaration order ------------------------------------------------------------
    std::wstring name;
    std::wstring description;
    // const operations put the cached password back (retrieveCachedConnectionCredentials).
    mutable std::wstring connectionString;
    std::wstring targetClassName;
    std::wstring sourceCoordSys;
    std::wstring posCoordSys;
    kvo::AnchorType anchorType = 0;
    ymr::Vec<3, double> position;
    ymr::Vec<3, double> offset{{0.0, 0.0, 0.0}};
    ymr::Vec<3, double> rotation{{0.0, 0.0, 0.0}};
    ymr::Vec<3, double> scaling{{1.0, 1.0, 1.0}};
    int64_t renderPrio = 0;
    bool isVisible = true;
    std::wstring link;
    std::wstring tooltip;
    double tooltipProximity = 0.0;
    const CoreCityModel* model;
    kvo::Database* database;
    // 0 until the first save inserts the row (save is const).
    mutable int64_t dataSourceId = 0;
    std::wstring dataSourceGuid;
    std::wstring dateOfImport;
    mutable std::wstring resourcePath;
    mutable std::wstring absResourcePath;
    struct CSCache
    {
        std::wstring code;
        std::shared_ptr<kvo::SRSCoordSys> cs;
        std::wstring why; // why code gives no system
    };
    mutable CSCache srcCSCache;
    mutable CSCache posCSCache;
    bool lastImportCancelled = false;
    std::wstring lastImportError;
    std::vector<std::wstring> lastImportNotes;
    // The mapping script came from a document that this model did not write (a data-source JSON
    // object read by Create): import() refuses to run it unless the caller confirms
    // (ImportConsent), and a confirmed import that succeeds clears the mark. Kept in the row and
    // in the JSON object, never taken from a document as trust.
    bool mappingScriptUntrusted = false;
    // Set by isComplete (and the kinds' overrides) to what it found missing.
    mutable std::wstring incompleteWhy;
    // What the last successful import read and left (DataImporter): the digests of its input and
    // of the data source's objects. Kept in the row's configuration text; empty when the source
    // cannot tell whether it changed.
    mutable std::string importDigest;
};

} // namespace kvo::api
