// Exports of a region of the model: FBX and model exchange files, made by the city generator.
#include "core_api/Data/CoreCityModel.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/DatabaseDef.h"
#include "FdoBridge/DatabaseFdo.h"
#include "FdoBridge/DbPool.h"
#include "QMX/Schema.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/City.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/SchemaInfo.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Fbx/FbxExportConfig.h"
#include "YMR_Fbx/FbxExporter.h"
#include "YMR_SmartCity/CityGenerator.h"
#include "YMR_SmartCity/QmxExportConfig.h"
#include "YMR_SmartCity/QmxModelProcessor.h"
#include "YMR_SmartCity/SmartCityGenerator.h"
#include "YMR_SmartCity/StyleCache.h"
#include "core_api/LogSources.h"

#include <QFile>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <unistd.h>

namespace kvo::api {

namespace {

// Folds a name to upper case so that exportQmx can compare column names without regard to case.
// The argument is a copy, so the caller's string keeps its spelling.
std::wstring upper(std::wstring s)
{
    for (wchar_t& c : s) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return s;
}

// Walks the schema for an exact, case-sensitive match and gives null when there is none. The
// pointer leads into the schema passed in, so it must not outlive that schema.
const fdo::TableDef* tableNamed(const fdo::DatabaseDef& schema, const std::wstring& name)
{
    for (int i = 0; i < schema.Count(); ++i) {
        if (schema.Name(i) == name) {
            return &schema[i];
        }
    }
    return nullptr;
}

// The file being written: a connection to a temporary file beside the target that becomes
// the target only when everything was written.
class PartFile
{
public:
    // The process id keeps two processes that export to one target from sharing a part file:
    // "/out/a.qmx" in process 4711 is written as "/out/a.qmx.part4711". Lying beside the target,
    // the part file can later be renamed within one folder.
    explicit PartFile(const std::wstring& target)
        : m_target(target), m_part(target + L".part" + std::to_wstring(getpid()))
    {
    }
    ~PartFile()
    {
        // Early returns in exportQmx rely on this: an unfinished file is rolled back, its
        // connection released and the part file deleted. After a successful replaceTarget the
        // connection is already closed and the part file has moved, so neither call finds anything
        // to do.
        close(false);
        QFile::remove(QString::fromStdWString(m_part));
    }

    const std::wstring& path() const { return m_part; }
    fdo::Database* db() const { return m_db; }

    bool open()
    {
        // A part file left behind by an earlier process with the same id would be in the way of
        // the new database. This step only creates the file; db() stays null until connect() has
        // succeeded.
        QFile::remove(QString::fromStdWString(m_part));
        return fdo::DatabaseFdo::Create(m_part, L"OSGeo.SQLite");
    }
    bool connect()
    {
        m_db = fdo::DbPool::CreateConnection(m_part, nullptr, nullptr, true);
        return m_db != nullptr;
    }
    // Commits (or rolls back) and closes the connection.
    bool close(bool commit)
    {
        // With no connection there is nothing to commit, so close(true) reports failure while
        // close(false) counts as done. That lets the destructor call it at any stage.
        if (!m_db) {
            return !commit;
        }
        bool ok = true;
        // Without a running transaction ok stays true and the connection is merely released. A
        // rollback yields false through the comma operator, so true after close(true) means that
        // no commit failed.
        if (m_db->TransactionDepth() > 0) {
            ok = commit ? m_db->CommitTransaction() : (m_db->RollbackTransaction(), false);
        }
        // The connection goes back to the pool even after a failed commit. Clearing the pointer
        // keeps the destructor from releasing it a second time.
        fdo::DbPool::ReleaseConnection(m_db);
        m_db = nullptr;
        return ok;
    }
    // Puts the finished file in the target's place (an existing target is replaced).
    bool replaceTarget()
    {
        // To be called after close(true) has succeeded, since the rename takes the file as it
        // stands on disk. If the rename fails, the part file is still under its own name and the
        // destructor removes it.
        if (kvo::File::Exists(m_target) && !kvo::File::Remove(m_target)) {
            KVO_LOG_ERROR(logsrc::CoreCityModel, L"Could not delete existing file: " + m_target);
            return false;
        }
        if (std::rename(kvo::W2U(m_part).c_str(), kvo::W2U(m_target).c_str()) != 0) {
            KVO_LOG_ERROR(logsrc::CoreCityModel, L"Could not write the model exchange file: " + m_target);
            return false;
        }
        return true;
    }

private:
    std::wstring m_target;
    std::wstring m_part;
    fdo::Database* m_db = nullptr;
};

std::vector<std::wstring> splitNames(const std::wstring& text)
{
    std::vector<std::wstring> names;
    size_t at = 0;
    // Empty parts are skipped. For "a;;b", at runs 0, 2, 3 and 5: the first step adds "a", the
    // second finds end == at and adds nothing, the third runs to the end of the text and adds "b".
    // An empty text makes one pass and gives an empty list.
    while (at <= text.size()) {
        const size_t end = std::min(text.find(L';', at), text.size());
        if (end > at) {
            names.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return names;
}

// Checks the target, prepares the generator settings and returns the export box in the
// target system; the empty box (logged) when there is no target or no transformation.
ymr::BBox2d prepareExport(kvo::SmartCityGenerator::Settings& settings, const CoreCityModel& model,
                          const wchar_t* targetFile, const kvo::SRSCoordSysPtr& targetCS,
                          const kvo::GeometryBuffer& region)
{
    if (!targetFile || !*targetFile) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"model export: Missing target file.");
        return {};
    }
    kvo::Database* db = model.Db();
    if (!db) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"model export: The model is not open.");
        return {};
    }
    // The region comes in the model's coordinate system, so its box does too until the
    // transformation below moves it to the target system.
    ymr::BBox2d box = region.GetBBox2d();
    const kvo::SRSCoordSysPtr dbCS = db->GetCoordinateSystem();
    const kvo::SRSTransformPtr transform = kvo::SRSTransform::Create(dbCS, targetCS);
    // A missing transformation is accepted only when both systems exist and are the same; the box
    // then needs no change. In any other case going on would export the wrong place.
    if (transform) {
        transform->Transform(box);
    } else if (!(dbCS && targetCS && dbCS->IsSame(*targetCS))) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"model export: Could not create CS transformation.");
        return {};
    }
    if (box.isEmpty()) {
        return box;
    }
    const double width = box.max[0] - box.min[0];
    const double height = box.max[1] - box.min[1];
    // A region without extent in one direction, such as a point or an axis-parallel line, still
    // has to give a box with an area. Both directions grow by 0.1 on each side: x from 5 to 5
    // becomes 4.9 to 5.1, and a y side of 20 becomes 20.2.
    if (!(width != 0 && !std::isnan(width)) || !(height != 0 && !std::isnan(height))) {
        for (int i = 0; i < 2; ++i) {
            box.min[i] -= 0.1;
            box.max[i] += 0.1;
        }
    }
    // The region is moved to the target system in place, so this works on a copy and the caller's
    // geometry stays in model coordinates. The settings share ownership of the copy, which
    // therefore outlives this function.
    auto copy = std::make_shared<kvo::GeometryBuffer>(region);
    copy->OrientPolygons(true);
    settings.transform.initForFlatWorld(dbCS, targetCS);
    settings.transform.toTarget(*copy);
    settings.exportRegion = copy;
    settings.db = db;
    // Level of detail and 2D mode are set here from the generator and the city row. The FBX
    // exports keep these values; exportQmx replaces both before its passes.
    settings.lod = kvo::CityGenerator::GetGeneratorLOD();
    kvo::City city(db);
    settings.sketch2D = city.queryAndRead(1) && city.getSketch2DMode();
    settings.tempFolder = model.getTempDataFolder();
    return box;
}

// The class ids of the layers (the terrain-texture class first for layers of several
// classes), or every feature class when none matches; sorted.
void collectExportClassIds(kvo::Database* db, kvo::IEnumeration<uint64_t>& layerIds,
                           std::vector<int16_t>& ids)
{
    // The enumeration is consumed here, so the ids are kept in a set that each layer row can be
    // checked against.
    std::set<uint64_t> wanted;
    for (uint64_t id = 0; layerIds.next(id);) {
        wanted.insert(id);
    }
    kvo::Layer layer(db);
    if (!wanted.empty() && layer.querySequential()) {
        while (layer.readNext()) {
            if (!wanted.count(static_cast<uint64_t>(layer.getID()))) {
                continue;
            }
            const std::vector<std::wstring> names = splitNames(layer.getClassNames());
            // A layer with several classes also brings in the terrain-texture class: "A;B" asks
            // for three ids, "A" for one.
            if (names.size() >= 2) {
                ids.push_back(db->GetClassID(kvo::TerrainTexture::ClassName()));
            }
            for (const std::wstring& name : names) {
                const int16_t id = db->GetClassID(name);
                // A negative id means that the schema has no class of this name; such names are
                // passed over.
                if (id >= 0) {
                    ids.push_back(id);
                }
            }
        }
    }
    // Also reached when layers were given but none of them led to a known class, so an unmatched
    // selection widens to all feature classes instead of exporting nothing.
    if (ids.empty()) {
        const fdo::DatabaseDef& schema = db->Schema();
        for (int i = 0; i < schema.Count(); ++i) {
            // A class id is the position of its table in the schema, which is why the loop index
            // can be used as one.
            const int type = static_cast<int>(db->GetClassType(static_cast<int16_t>(i)));
            if (type > 100 && type != 104) {
                ids.push_back(static_cast<int16_t>(i));
            }
        }
    }
    std::sort(ids.begin(), ids.end());
}

} // namespace

// Fills the parts of the configuration that the FBX and exchange exports share. A null target
// gives an empty file name. Without an open model it stops before the model's own file folder and
// the class names, which both need the database.
void CoreCityModel::setupFbxExport(kvo::FbxExportConfig& config, const wchar_t* targetFile, bool flag,
                                   const kvo::SRSCoordSysPtr& cs, const ymr::Vec<3, double>& offset) const
{
    config.outputFile = targetFile ? targetFile : L"";
    config.withGround = flag;
    config.outputFolder = kvo::File::DirName(config.outputFile);
    config.coordSys = cs;
    config.offset = offset;
    config.searchFolders.push_back(getResourceDataFolder());
    config.searchFolders.push_back(getAssetsDataFolder());
    kvo::Database* db = Db();
    if (!db) {
        return;
    }
    config.searchFolders.push_back(db->FilesPath());
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        // Keyed by class id, which equals the schema index, so the exporter can label features
        // with the display name in UTF-8.
        config.classNames[static_cast<int16_t>(i)] =
            kvo::W2U(db->GetSchemaInfo().displayName(schema.Name(i)));
    }
}

bool CoreCityModel::exportModel(const wchar_t* targetFile, kvo::IEnumeration<uint64_t>& layerIds,
                                const kvo::GeometryBuffer& region, const kvo::SRSCoordSysPtr& cs,
                                const ymr::Vec<3, double>& offset, bool flag) const
{
    kvo::Database* db = Db();
    // Clears the notes before anything can fail, so that lastRunNotes() does not show those of an
    // earlier export after an early return.
    setRunNotes({});
    // The given system, or else the model's own, only serves to choose the UTM projection, here by
    // the whole boundary of that system. The overload for single features chooses by the region's
    // box instead. Generation runs in the projection, while the configuration also keeps the
    // caller's cs.
    const kvo::SRSCoordSysPtr given = cs ? cs : (db ? db->GetCoordinateSystem() : nullptr);
    const kvo::SRSCoordSysPtr projection =
        given ? given->GetBestFittingUTM84Projection(given->GetBoundary()) : nullptr;
    kvo::SmartCityGenerator::Settings settings(db ? db->FilesPath() : L"", getResourceDataFolder());
    const ymr::BBox2d box = prepareExport(settings, *this, targetFile, projection, region);
    // An empty box covers a missing target, a closed model and a failed transformation alike, so
    // db is known to be set from here on.
    if (box.isEmpty()) {
        return false;
    }
    std::vector<int16_t> ids;
    collectExportClassIds(db, layerIds, ids);
    kvo::FbxExportConfig config;
    setupFbxExport(config, targetFile, flag, cs, offset);
    config.projection = projection;
    kvo::FbxExporter exporter(config);
    if (!kvo::SmartCityGenerator::Generate(exporter, settings, box, L"", ids)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"model export: generating the models failed; no file written.");
        return false;
    }
    // What the exporter left out is known once generation is done. The notes are stored before
    // finish(), so they remain readable even if writing the file fails.
    setRunNotes(exporter.leftOut());
    return exporter.finish();
}

bool CoreCityModel::exportModel(const wchar_t* targetFile, const std::vector<kvo::ClassFeatureID>& features,
                                const kvo::GeometryBuffer& region, bool flag) const
{
    kvo::Database* db = Db();
    setRunNotes({});
    const kvo::SRSCoordSysPtr dbCS = db ? db->GetCoordinateSystem() : nullptr;
    const kvo::SRSCoordSysPtr projection =
        dbCS ? dbCS->GetBestFittingUTM84Projection(region.GetBBox2d()) : nullptr;
    kvo::SmartCityGenerator::Settings settings(db ? db->FilesPath() : L"", getResourceDataFolder());
    const ymr::BBox2d box = prepareExport(settings, *this, targetFile, projection, region);
    if (box.isEmpty()) {
        return false;
    }
    // This overload takes no offset from the caller: it uses the centre of the region in the same
    // projection, which keeps the exported coordinates small.
    const ymr::Vec<3, double> offset = fbxExportOffset(region);
    kvo::FbxExportConfig config;
    setupFbxExport(config, targetFile, flag, projection, offset);
    std::vector<std::pair<int16_t, int64_t>> list;
    for (const kvo::ClassFeatureID& f : features) {
        list.emplace_back(f.classId, f.featureId);
    }
    kvo::FbxExporter exporter(config);
    if (!kvo::SmartCityGenerator::Generate(exporter, settings, box, list)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"model export: generating the models failed; no file written.");
        return false;
    }
    setRunNotes(exporter.leftOut());
    return exporter.finish();
}

std::vector<std::wstring> CoreCityModel::lastRunNotes() const
{
    // The copy is made under the lock, so a run that replaces the notes on another thread cannot
    // change the list while it is being read.
    boost::lock_guard<kvo::RecursiveMutex> lock(m_lock);
    return m_runNotes;
}

void CoreCityModel::setRunNotes(std::vector<std::wstring> notes) const
{
    boost::lock_guard<kvo::RecursiveMutex> lock(m_lock);
    m_runNotes = std::move(notes);
}

ymr::Vec<3, double> CoreCityModel::fbxExportOffset(const kvo::GeometryBuffer& region) const
{
    kvo::Database* db = Db();
    const kvo::SRSCoordSysPtr dbCS = db ? db->GetCoordinateSystem() : nullptr;
    const kvo::SRSCoordSysPtr projection =
        dbCS ? dbCS->GetBestFittingUTM84Projection(region.GetBBox2d()) : nullptr;
    ymr::BBox2d box = region.GetBBox2d();
    const kvo::SRSTransformPtr transform = kvo::SRSTransform::Create(dbCS, projection);
    // The order of the tests matters: a projection exists only if dbCS does, so dbCS can be
    // dereferenced in the last one. A zero offset is returned whenever the box cannot be expressed
    // in the projection.
    if (box.isEmpty() || !projection || (transform && !transform->Transform(box)) ||
        (!transform && !dbCS->IsSame(*projection))) {
        return {{0, 0, 0}};
    }
    // A box from 500000 to 500200 and from 5400000 to 5400100 gives the offset (500100, 5400050,
    // 0). Heights are not shifted.
    return {{(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, 0.0}};
}

bool CoreCityModel::exportQmx(const wchar_t* targetFile, kvo::IEnumeration<uint64_t>& layerIds,
                              const kvo::GeometryBuffer& region, const kvo::SRSCoordSysPtr& cs) const
{
    kvo::Database* db = Db();
    setRunNotes({});
    kvo::SmartCityGenerator::Settings settings(db ? db->FilesPath() : L"", getResourceDataFolder());
    const ymr::BBox2d box = prepareExport(settings, *this, targetFile, cs, region);
    if (box.isEmpty()) {
        return false;
    }
    std::vector<int16_t> ids, ground;
    collectExportClassIds(db, layerIds, ids);
    for (int16_t id : ids) {
        // Terrain surfaces alone feed the first pass; the two later passes use the full list of
        // ids.
        if (db->GetClassType(id) == kvo::ClassType::TerrainSurface) {
            ground.push_back(id);
        }
    }
    kvo::FbxExportConfig fbx;
    setupFbxExport(fbx, targetFile, true, cs, {{0, 0, 0}});

    const std::wstring target = targetFile;
    PartFile file(target);
    if (!file.open()) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"Unable to create DB: " + target);
        return false;
    }
    const fdo::CoordSys fileCS(nullptr, cs->GetCode().c_str(), cs->GetWkt().c_str());
    if (!file.connect() || !qmx::Schema::Setup(file.db(), fileCS)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"Unable to set up the model exchange file: " + target);
        return false;
    }

    // Extra columns: the attributes of the exported classes that the exchange tables lack.
    std::map<int16_t, std::vector<std::pair<std::wstring, bool>>> classColumns;
    // Several classes can share one exchange table. classColumns keeps the columns of each class
    // with a flag for lengths, while groupColumns merges them by table; emplace keeps the first
    // definition when two classes bring the same column.
    std::map<std::wstring, std::map<std::wstring, fdo::ColumnDef>> groupColumns;
    const fdo::DatabaseDef& fileSchema = file.db()->Schema();
    for (int16_t id : ids) {
        const wchar_t* tableName = kvo::QmxModelProcessor::ExchangeTable(db->GetClassType(id));
        const fdo::TableDef* table = tableName ? tableNamed(fileSchema, tableName) : nullptr;
        if (!table) {
            continue;
        }
        std::set<std::wstring> present;
        for (int i = 0; i < table->ColumnCount(); ++i) {
            present.insert(upper((*table)[i].Name()));
        }
        const fdo::TableDef& cls = db->Schema()[id];
        for (int i = 0; i < cls.ColumnCount(); ++i) {
            const fdo::ColumnDef& column = cls[i];
            const std::wstring& name = column.Name();
            // Left out are columns the table already has in any letter case, the reference to the
            // data source, and names containing "MODEL_".
            if (present.count(upper(name)) || name == kvo::CityObject::_DataSourceID() ||
                name.find(L"MODEL_") != std::wstring::npos) {
                continue;
            }
            classColumns[id].emplace_back(name, db->GetSchemaInfo().isUnitOfLength(cls.Name(), name));
            groupColumns[tableName].emplace(name, column);
        }
    }
    // The file's schema is rebuilt as a copy, with all its tables and the extra columns added,
    // because ApplySchema takes a whole schema.
    fdo::DatabaseDef extended;
    for (int i = 0; i < fileSchema.Count(); ++i) {
        fdo::TableDef table = fileSchema[i];
        auto extra = groupColumns.find(table.Name());
        if (extra != groupColumns.end()) {
            for (const auto& [name, column] : extra->second) {
                table.AddColumn(fdo::ColumnDef(name, column.Type()));
            }
        }
        extended.Add(table);
    }
    // The transaction starts only after the schema and version are in place, so it spans the
    // feature data that close(true) commits at the end.
    if (!file.db()->ApplySchema(extended) || !qmx::Schema::StampVersion(file.db()) ||
        !file.db()->BeginTransaction()) {
        KVO_LOG_ERROR(logsrc::CoreCityModel, L"Unable to set up the model exchange file: " + target);
        return false;
    }

    kvo::StyleCache styles(settings.folders.styleRootFolders());
    settings.lod = 0;
    settings.sketch2D = true;
    kvo::QmxExportConfig config;
    config.connection = file.db();
    config.coordSys = cs;
    config.region = settings.exportRegion;
    config.db = db;
    config.styles = &styles;
    config.classColumns = classColumns;
    config.fbx = &fbx;
    const double fileUnit = cs->GetUnitScale();
    const double modelUnit = kvo::ToBaseFactor(getUnitSystem());
    // Ratio of the model's length unit to the file's: factors of 0.3048 and 1 give 0.3048. If
    // either factor is not positive, lengths stay unscaled.
    config.lengthScale = fileUnit > 0 && modelUnit > 0 ? modelUnit / fileUnit : 1.0;

    // Each step runs only while ok holds, so the first failure skips the remaining passes and the
    // part file is discarded.
    bool ok = true;
    kvo::QmxModelProcessor existing(config, L"YMR_Existing_Ground");
    ok = ok && kvo::SmartCityGenerator::Generate(existing, settings, box, L"", ground);
    ok = ok && existing.WriteSurfaceToQmx();

    kvo::QmxModelProcessor transportation(config, L"YMR_Existing_Transportation");
    ok = ok && kvo::SmartCityGenerator::Generate(transportation, settings, box, L"", ids);
    if (ok && transportation.GetSurface() && existing.GetSurface()) {
        // Triangles shared with the existing ground must go before the surface is written, or they
        // would be in the file twice.
        transportation.GetSurface()->DeleteCommonTriangles(*existing.GetSurface());
    }
    ok = ok && transportation.WriteSurfaceToQmx();

    settings.sketch2D = false;
    config.proposed = true;
    kvo::QmxModelProcessor proposed(config, L"YMR_Proposed_Ground");
    ok = ok && kvo::SmartCityGenerator::Generate(proposed, settings, box, L"", ids);
    if (ok && proposed.GetSurface()) {
        // Both earlier surfaces are needed: the transportation surface has already lost what it
        // shared with the existing ground, so comparing with it alone would miss those triangles.
        for (const kvo::QmxModelProcessor* earlier : {&existing, &transportation}) {
            if (earlier->GetSurface()) {
                proposed.GetSurface()->DeleteCommonTriangles(*earlier->GetSurface());
            }
        }
    }
    ok = ok && proposed.WriteSurfaceToQmx();

    // The file has tables for the kinds of feature it knows; the others are named, not dropped
    // in silence.
    std::vector<std::wstring> notes;
    for (const auto& [className, features] : config.leftOut) {
        notes.push_back(std::to_wstring(features.size()) + L" feature(s) of " + className +
                        L" left out: the model exchange file has no table for them.");
        KVO_LOG_WARN(logsrc::CoreCityModel, L"Model exchange export: " + notes.back());
    }
    setRunNotes(std::move(notes));
    // After a failed pass close(true) is not called, and the destructor rolls back instead. On
    // success the connection must be closed before the file takes the target's place.
    if (!ok || !file.close(true)) {
        KVO_LOG_ERROR(logsrc::CoreCityModel,
                      L"model export: writing the model exchange file failed; no file written: " + target);
        return false;
    }
    return file.replaceTarget();
}

} // namespace kvo::api
