#pragma once
// Imports one feature table of a model exchange file (the importer of KvoicDataImportConfig and
// of CityGMLDataImportConfig): the rows go through the FDO row loop and the property mapper,
// and the file's other contents come along into the data source's resource folder:
// - its textures, written before the rows (a texture that does not decode, or whose name would
//   leave the resource folder, is left out with a line in the log; the import goes on);
// - the 3D models that features name (MODEL_URI), converted into ".sff" files, or for terrain
//   surfaces into TIN files, each once per run, and set on the feature with its placement;
// - terrain surfaces from the file's TIN storage, as TIN files and terrain-surface rows;
// - corridors (ROADS) with their render regions (COVERAGES, styled from MATERIALS), written as
//   coverages of the data source; a re-import replaces them.
//
// Failures of one texture, model or surface are logged and that item is skipped; the rows go
// on. Names from the file never choose a path outside the resource folder.
//
// Models already in the ".sff" form are written by a second thread while the rows go on (a
// file per model is most of the run's time otherwise); the run waits for them before it ends,
// and one that the disk refuses then fails the run, which changes nothing. Their file system is
// flushed along the way, so that the flush before the import's commit finds little left.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Vector/FdoDataImporter.h"

#include "YMR_Core/Mat.h"
#include "YMR_Generator/GeoTransform.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fdo {
class Database;
} // namespace fdo

namespace qmx {
class Models;
} // namespace qmx

namespace kvo::api {

struct KvoicDataImportConfig;
class ResourceFileWriter;

class YMR_COREAPI_EXPORT KvoicDataImporter : public FdoDataImporter
{
public:
    explicit KvoicDataImporter(const KvoicDataImportConfig* config);
    ~KvoicDataImporter() override;

protected:
    bool impl() override;
    bool processRow(const fdo::Row* row, const kvo::GeometryBuffer* geometry) override;
    bool sourceColumns(std::vector<int>& columns) const override;
    int64_t sourceRowCount() const override;

    // One terrain surface: its TIN from the file's TIN storage, or from its 3D model placed at
    // the centre of the row's geometry; the row is written with the TIN's outline.
    bool processSurface(const fdo::Row* row, const kvo::GeometryBuffer* geometry);
    // One corridor with its render regions.
    bool processCorridor(const fdo::Row* row, const kvo::GeometryBuffer* geometry);

private:
    // The resource-relative path of the model named modelName converted into an ".sff" file
    // (asTin false) or a TIN file (asTin true, its points moved by transform); empty when it
    // cannot be made (logged). Each model and kind is tried once per run.
    std::wstring processModel(const std::wstring& modelName, bool asTin, const kvo::GeoTransform* transform);
    // Style texts of the file's materials by material id.
    void processMaterials(fdo::Database* source, std::map<std::wstring, std::wstring>& materials);
    // Writes the textures of the file into the resource folder.
    void writeTextures(fdo::Database* source);
    // Removes the data source's render regions of an earlier run (coverages).
    void removeEarlierRenderRegions();
    // Writes bytes as the resource file name (a safe relative name); absPath receives where.
    bool writeResource(const std::wstring& name, const std::vector<uint8_t>& bytes, std::wstring& relPath,
                       std::wstring& absPath);
    // Notes that this thread writes the resource file name (a safe relative name) now, first
    // waiting for the second thread when it still holds a write of the same file.
    void claimPath(const std::wstring& name);
    // Hands a valid ".sff" model to the second thread and answers its resource-relative path;
    // empty when it is to be written in turn instead.
    std::wstring writeModelLater(const std::wstring& fileName, const std::vector<uint8_t>& bytes);
    // The row of the model named name, or null (not in the file). Writers store each model before
    // the row that names it, so the models are met in the file's order by one walk through them
    // (a lookup by name per row was a fifth of the import's own work); a model met elsewhere is
    // looked up in byName, as is a name asked for before (as the other kind). Either row is
    // valid until the next call.
    const qmx::Models* findModel(const std::wstring& name, bool askedBefore, qmx::Models& byName);
    // Empties the model values this importer set on the target object.
    void clearModelValues();
    // Carries a model's placement from the file's coordinates into the model's (the change of
    // system where the row's object lies); false when it does not transform there.
    bool placeInModel(const fdo::Row* row, ymr::Mat4d& place) const;
    // Waits for the files handed to the second thread; false (logged, run failed) when one was
    // not written.
    bool finishResourceFiles();

public:
    // Whether models are written by the second thread (on by default); off writes each in turn,
    // as the comparison of the two needs.
    static void SetBackgroundWrites(bool on);

private:
    const KvoicDataImportConfig* kvoicConfig;
    // (model name, as TIN) -> resource-relative path; empty for a model that failed.
    std::map<std::pair<std::wstring, bool>, std::wstring> modelCache;
    std::map<std::wstring, std::wstring> m_materials;
    bool m_materialsRead = false;
    fdo::Database* m_source = nullptr;            // the file, held by impl for the run
    std::unique_ptr<qmx::Models> m_modelsInOrder; // the walk through the file's models, for the run
    bool m_modelsLeft = false;                    // the walk stands on a row
    bool m_modelTaken = false;                    // findModel answered that row
    std::set<std::wstring> m_checkedFolders;      // sub-folders made and checked in this run
    // Files and folders written in this run, by their names in the run's resource folder (all
    // share it; whole paths were most of the memory the run took).
    std::unordered_set<std::wstring> m_writtenNow;
    std::unique_ptr<ResourceFileWriter> m_files; // the second thread, for the run
};

} // namespace kvo::api
