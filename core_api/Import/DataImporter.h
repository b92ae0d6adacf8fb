#pragma once
// The frame of one import run of one data source, the base of every importer. A configuration
// makes its importer (createImporter), calls execute once and reads the area and counts.
//
// The run, for every kind of source: pauses the host's tile-cache updater, takes the
// process-wide (recursive) import lock, notes the ids of the data source's earlier objects,
// lets the subclass write the new objects through commit (an object whose external id matches an
// earlier object takes over that row), removes the earlier objects that were not written again,
// and commits. It runs in one database transaction, and the
// subclass writes its resource files into a staging folder: a run that fails, is cancelled or
// throws leaves the data source's objects, rows and resource folder as they were.
//
// What a subclass does: implement srcExtent and impl; bring source geometry into model
// coordinates with geoTransform; write every object through commit; name every resource file
// through internalResourceName; call markCancelled when the user cancels. impl runs only after
// setup succeeded, under the lock, with the staging folder empty.
//
// Importers live in shared pointers made for their concrete class (the destructor is not
// virtual). The configuration is not owned and must outlive the importer.

#include "core_api/CoreApiExport.h"

#include "FdoBridge/Expression.h"
#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Generator/CompositeTransform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fdo {
class TableDef;
} // namespace fdo

namespace kvo {
class CityObject;
} // namespace kvo

namespace kvo::api {

class Digest64;
struct DataImportConfig;
enum class ResourceSwapStep;

class YMR_COREAPI_EXPORT DataImporter
{
public:
    explicit DataImporter(const DataImportConfig* config);
    DataImporter(const DataImporter&) = default;
    DataImporter& operator=(const DataImporter&) = default;

    // Extent of the source in source coordinates.
    virtual ymr::BBox3d srcExtent() const = 0;

    // Runs the import; true when impl succeeded and everything was committed. Counters and
    // area add up over several calls.
    bool execute(bool commit);

    const ymr::BBox2d& affectedArea() { return area; }
    uint64_t inserted() { return insertedCount; }
    uint64_t updated() { return updatedCount; }
    uint64_t removed() { return removedCount; }
    // True when the last execute ended because the subclass reported a cancel.
    bool cancelled() const { return m_cancelled; }
    // What the last execute reported without failing (rows it skipped), oldest first.
    const std::vector<std::wstring>& notes() const { return m_notes; }

    // Names of one resource file of the data source: relPath is the model-relative name that
    // rows store (the data source's resource path + name), absPath where to write it now (the
    // staging folder while a run is on, else the resource folder; created when missing). name
    // is a relative file name without ".." parts; otherwise both come back empty.
    void internalResourceName(const std::wstring& name, std::wstring& relPath, std::wstring& absPath) const;

    // True when the last execute found its source, its configuration and the data source's
    // objects as the last import left them, and so did not read the source again.
    bool skippedUnchanged() const { return m_skippedUnchanged; }

    // The data-source id that stands for a data source's earlier objects not taken over by a run;
    // no row carries it once a run has ended.
    static std::wstring InvalidMark(const std::wstring& dataSourceGuid);

protected:
    ~DataImporter() = default;

    virtual bool impl() = 0;
    // A copy of the configuration's srcCS().
    virtual std::shared_ptr<kvo::SRSCoordSys> sourceCS() const;
    // The model database's coordinate system.
    virtual std::shared_ptr<kvo::SRSCoordSys> targetCS() const;
    // Fills tf (placement, then change of coordinate system) and placementTf (placement only).
    virtual bool getTfs(const std::shared_ptr<kvo::SRSCoordSys>& target, const kvo::CompositeTransformPtr& tf,
                        const kvo::CompositeTransformPtr& placementTf) const;

    // Checks the configuration and makes the transformations; false when incomplete, when the
    // source is not available (logged) or the placement cannot be made.
    bool setup();
    // Writes one filled city object of the target class: an update of the earlier objects with
    // the same external id that no object of this run took over yet, or a new row. An earlier
    // object that already holds the values counts as updated without being written.
    // An object that cannot be written fails the run (fail, with the database's reason).
    void commit(kvo::CityObject& object);
    // Brings source geometry into model coordinates; false when a point does not transform
    // (the geometry is then not to be written).
    bool geoTransform(kvo::GeometryBuffer& geometry) const;
    // value times the unit scale of the source coordinate system.
    double scale(double value) const;
    // The subclass stops because the user cancelled: the run then fails and changes nothing.
    void markCancelled() { m_cancelled = true; }
    // Logs why the run cannot go on (ERROR) and makes it fail and change nothing, whatever impl
    // answers; impl should stop once failed() is true.
    void fail(const std::wstring& reason) const;
    bool failed() const { return m_failed; }
    // Adds what decides the source's rows besides its files to digest and names the files whose
    // contents hold the rest, so that a re-import of an unchanged source can be skipped; false,
    // the default, when the source cannot tell whether it changed (then every run reads it).
    virtual bool sourceDigest(Digest64& digest, std::vector<std::wstring>& files) const;
    // How many rows the source holds, where it can tell without reading them; -1 when unknown.
    virtual int64_t sourceRowCount() const { return -1; }
    // Called at each step after the commit of a run that wrote resources, until they are in
    // place; a test's importer throws here to leave the files as a crash at that step would.
    virtual void swapStepReached(ResourceSwapStep) {}
    // A source row that the run leaves out although it was read (its mapping refused it): logged
    // (WARN) and noted with what. The run goes on, but it then removes none of the data source's
    // earlier objects: it cannot tell which of them the row stands for.
    void skipRow(const std::wstring& what);
    // The writes of one source element as a whole: endElement(false) takes back the rows it wrote
    // and what the run counted of them, so that an element that fails halfway leaves none of its
    // rows. beginElement is false (and nothing is marked) when the database cannot mark the point
    // to return to; one element at a time.
    bool beginElement();
    void endElement(bool keep);
    // Something the run changed or left out of what it imports (a name it shortened, a part it
    // dropped): logged (WARN) and noted, so that the import's messages name it. The run goes on.
    void noteChange(const std::wstring& what);

public:
    const DataImportConfig* config;
    kvo::CompositeTransformPtr tf;
    kvo::CompositeTransformPtr placementTf;
    bool heightsFixed = false;
    ymr::BBox2d area;
    uint64_t insertedCount = 0;
    uint64_t updatedCount = 0;
    uint64_t removedCount = 0;
    fdo::Expression replaceFilter;

private:
    bool runLocked(bool commit);
    // Adds the change from one coordinate system into another to tf, heights into the target's
    // height unit; false (and fail) when PROJ knows none.
    bool addChangeOfSystem(const kvo::CompositeTransformPtr& tf,
                           const std::shared_ptr<kvo::SRSCoordSys>& from,
                           const std::shared_ptr<kvo::SRSCoordSys>& to) const;
    // Notes the ids and the plan-box corners of the data source's earlier objects; false when
    // they cannot be read.
    bool readEarlier(kvo::CityObject& objects, const fdo::Expression& sourceFilter);
    // Adds one corner value (0..3: MinX, MinY, MaxX, MaxY) of a row found or written to the box;
    // a null value adds nothing.
    void addToBox(int corner, const fdo::Value& value);
    // Lets the object take over the earlier objects of its external id; false when there is
    // none (or the update failed), and the object is then still to be inserted.
    bool takeOver(kvo::CityObject& object, const fdo::Value& externalId);
    // Removes the earlier objects that no object of the run took over; their number, -1 on failure.
    int64_t removeLeftovers(kvo::CityObject& objects);
    // The digest of the source (sourceDigest, without its files' contents), the configuration,
    // the model's coordinate system and the target class, and the files to add; empty when the
    // source gives none.
    std::string settingsDigest(const kvo::CityObject& objects, std::vector<std::wstring>& files) const;
    // One pass over the data source's objects: their number, a digest of every value of every
    // row (independent of their order) and their plan box. Empty when the rows cannot be read,
    // or when an object lacks an external id or shares it (a re-run would then insert rows
    // again rather than take them over), and when stop turns true meanwhile. With twoThreads,
    // a second connection reads half of the rows on another thread: only while the run's
    // transaction holds the write lock and has written nothing, so that both see the same rows.
    std::string objectsDigest(kvo::CityObject& objects, const fdo::Expression& sourceFilter, ymr::BBox2d& box,
                              const std::atomic<bool>& stop, bool twoThreads = false) const;
    // Adds the row the object has just inserted to m_inserted (or turns it off).
    void digestInserted(const kvo::CityObject& object);
    // What objectsDigest would give for the rows of m_inserted.
    std::string insertedDigest();

    // The corners of the plan boxes of the earlier objects and of the values the run wrote
    // (MinX, MinY, MaxX, MaxY: the smallest minimums and largest maximums, NaN while none). Every
    // object after the run is an earlier one or holds written values, so together they give the
    // affected area without querying the extent before and after. A value that is not a number,
    // or an earlier corner that no object has, leaves that to the queries.
    double m_writtenBox[4] = {};
    bool m_writtenBoxKnown = false;

    // The ids of the data source's objects before the run, ascending, and which of them an
    // object of the run took over. Remembering them, instead of marking the rows, leaves an
    // unchanged row unwritten.
    std::vector<int64_t> m_earlier;
    std::vector<bool> m_takenOver;

    // The objects digest of the rows the run inserted, kept as they are written while the run
    // began with no objects of its data source (the objects are then these rows), so that no
    // pass reads them back. Off when that is not so, or once a row holds a value that SQLite
    // might store in another form than the one written; the pass then reads them. A digest
    // that nonetheless differed from the stored rows would only make the next run read the
    // source again.
    struct InsertedDigest
    {
        bool on = false;
        uint64_t count = 0;
        uint64_t sum = 0;
        std::vector<uint64_t> ids; // digests of the external ids, in the order written
    };
    InsertedDigest m_inserted;
    std::string m_rowBytes; // room for one row's values while it is digested

    // The class that commit last wrote (its definition, name and column count) and its columns
    // DataSourceID, MinX, MinY, MaxX and MaxY.
    const fdo::TableDef* m_commitDef = nullptr;
    std::wstring m_commitClass;
    int m_commitColumnCount = 0;
    int m_commitColumns[5] = {-1, -1, -1, -1, -1};

    // What the run had counted when the current element began.
    struct ElementMark
    {
        uint64_t inserted = 0;
        uint64_t updated = 0;
        std::vector<bool> takenOver;
        double writtenBox[4] = {};
        bool writtenBoxKnown = false;
        bool digestOn = false;
        uint64_t digestCount = 0;
        uint64_t digestSum = 0;
    };
    std::optional<ElementMark> m_element;

    std::wstring m_staging; // absolute staging folder while a run is on
    // m_staging is checked and exists; the raster import's tile threads ask for resource names
    mutable std::atomic<bool> m_stagingMade{false};
    bool m_cancelled = false;
    bool m_skippedUnchanged = false;
    mutable bool m_failed = false;
    uint64_t m_skipped = 0;
    std::vector<std::wstring> m_notes;
};

} // namespace kvo::api
