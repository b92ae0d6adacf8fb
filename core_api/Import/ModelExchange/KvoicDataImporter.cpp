/*
 * Imports one table of a model exchange file into the city model, along with the textures, 3D
 * models, terrain surfaces and corridor render regions its rows refer to. A run stores the
 * textures first, then the base importer's row loop comes back through processRow, which sends a
 * row on to the model, surface or corridor path. Such a path prepares the resource, sets its
 * values on the shared target feature and hands the row to the base. Model files may be queued for
 * a second thread, so finishResourceFiles has to end that queue before the run's result is known.
 */
#include "core_api/Import/ModelExchange/KvoicDataImporter.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/Fbx/FbxDataImporter.h"
#include "core_api/Import/ModelExchange/KvoicDataImportConfig.h"
#include "core_api/Import/ModelExchange/QmxTinSurfaceReader.h"
#include "core_api/Import/ModelExchange/ResourceFileWriter.h"
#include "core_api/Import/ResourceName.h"
#include "core_api/Import/Vector/BaseFdoDataImporter.h"
#include "core_api/LogSources.h"

#include "FdoBridge/DbHandle.h"
#include "FdoBridge/Table.h"
#include "QMX/DbObject.h"
#include "QMX/Materials.h"
#include "QMX/Models.h"
#include "QMX/Schema.h"
#include "QMX/Textures.h"
#include "QMX/TinSurface.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/File.h"
#include "YMR_Core/LocalAffine.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/SRSTransform.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Core/Units.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/Coverage.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Fbx/FbxMeshCache.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_Generator/CompositeTransform.h"
#include "YMR_Generator/MatrixTransform.h"
#include "YMR_SmartCity/MaterialStyle.h"
#include "YMR_Tin/TinSurface.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace kvo::api {

namespace {
const wchar_t* const kSurfaces = L"SURFACES";
// A file name longer than this (in bytes) is refused by the file systems in use.
const size_t kMaxFileNameBytes = 255;
// Shared by all importers of the process. impl reads it once, when it decides whether to create
// the writer, so a change during a run counts from the next run on.
std::atomic<bool> backgroundWrites{true};

// The value of a column of a source row; a null value for a column the table lacks.
const fdo::Value& column(const fdo::Row* row, const wchar_t* name)
{
    // Static because the function returns a reference: a local null value would be gone when the
    // caller reads it.
    static const fdo::Value none = fdo::Value::Null();
    const int index = row->Def() ? row->Def()->IndexOf(name) : -1;
    return index < 0 ? none : row->Get(index);
}

// False for bytes of an image format that the image library reads but cannot decode; a format
// it does not know is taken as it is.
bool decodes(const std::vector<uint8_t>& bytes, const std::wstring& name)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The image library lists its formats in lower case, so an extension such as "PNG" has to be
    // lowered before the comparison.
    const QByteArray format = QString::fromStdWString(kvo::File::ExtensionName(name)).toLower().toLatin1();
    if (!QImageReader::supportedImageFormats().contains(format)) {
        return true;
    }
    QImageReader reader(&buffer, format);
    // Reads the whole picture and not just its header, so that damage in the pixel data can show
    // as well.
    return !reader.read().isNull();
}

// Works on a copy, because To2D changes the buffer it is given; the caller's geometry keeps its
// heights.
kvo::GeometryBuffer to2D(const kvo::GeometryBuffer& g)
{
    kvo::GeometryBuffer flat = g;
    BaseFdoDataImporter::To2D(flat);
    return flat;
}
} // namespace

KvoicDataImporter::KvoicDataImporter(const KvoicDataImportConfig* config_)
    : FdoDataImporter(config_), kvoicConfig(config_)
{
}

// Defined here, where the writer and the model cursor are complete types, which their smart
// pointers need in order to delete them.
KvoicDataImporter::~KvoicDataImporter() = default;

void KvoicDataImporter::SetBackgroundWrites(bool on)
{
    backgroundWrites = on;
}

// Waits for the queued model files and reports each one that failed. Without a writer it returns
// true at once, so a second call, or a call in a run without background writes, does no harm.
bool KvoicDataImporter::finishResourceFiles()
{
    if (!m_files) {
        return true;
    }
    const std::vector<std::wstring> failures = m_files->finish();
    m_files.reset();
    for (const std::wstring& failure : failures) {
        fail(L"Model file " + failure + L" could not be written; the import stops.");
    }
    return failures.empty();
}

bool KvoicDataImporter::impl()
{
    // Held for the run, so that the row loop and the lookups share one connection.
    fdo::DbHandle source = kvoicConfig->srcDb();
    if (!source) {
        KVO_LOG_ERROR(logsrc::KvoicDataImporter, L"Failed to access source data.");
        return false;
    }
    // Borrowed from the handle above, which keeps the connection open until impl returns. The
    // model, surface and material lookups go through this pointer and so work only during a run.
    m_source = source.get();
    // Nothing of an earlier run may count here: its cursor belongs to another connection, and its
    // cached paths and checked folders need not match what is on disk now.
    m_modelsInOrder.reset();
    m_checkedFolders.clear();
    m_writtenNow.clear();
    modelCache.clear();
    m_materials.clear();
    m_materialsRead = false;
    // Whatever ends the run, no file is written after it.
    struct FilesEnd
    {
        // Declared after the source handle, the object is destroyed before it, on early returns
        // and exceptions too.
        KvoicDataImporter& importer;
        ~FilesEnd()
        {
            importer.m_files.reset();
            importer.m_modelsInOrder.reset(); // before the file's connection goes
        }
    } filesEnd{*this};
    // Created before the textures are written, because claimPath notes names only while a writer
    // exists. A model with the name of a texture is then seen as a repeat and not queued.
    if (backgroundWrites) {
        m_files = std::make_unique<ResourceFileWriter>();
    }
    writeTextures(source.get());
    // Has to come before the row loop: processCorridor inserts the new regions under the same data
    // source id, and a later removal would take those as well.
    if (kvoicConfig->sourceFdoFeatureClassName == KvoicDataImportConfig::ROADS_TABLE) {
        removeEarlierRenderRegions();
    }
    bool ok = FdoDataImporter::impl();
    // The call stands on the left of && so that it also runs after a failed row loop; the other
    // way round, the queued files would not be waited for and their failures not reported.
    ok = finishResourceFiles() && ok;
    kvo::FbxMeshCache::Clear();
    m_source = nullptr;
    return ok;
}

// Adds the columns that processRow and its helpers look up by name. The attribute mapping need not
// mention them, and a column that is not read would look like a row without a model, placement or
// id. Columns the table lacks are passed over, and the base's return value is handed on unchanged.
bool KvoicDataImporter::sourceColumns(std::vector<int>& columns) const
{
    const bool narrow = FdoDataImporter::sourceColumns(columns);
    const fdo::TableDef* def = kvoicConfig->srcTable();
    for (const wchar_t* name : {qmx::Feature::_MODEL_URI(), qmx::Feature::_MODEL_XFORM(),
                                qmx::Feature::_EXTERNAL_ID(), qmx::Feature::_NAME()}) {
        const int index = def->IndexOf(name);
        if (index >= 0) {
            columns.push_back(index);
        }
    }
    return narrow;
}

// Gives -1 when the source cannot be opened or has no such table, which keeps "unknown" apart from
// an empty table with 0 rows. The null filter counts the whole table.
int64_t KvoicDataImporter::sourceRowCount() const
{
    // The exchange file is SQLite: counting its rows reads no geometry.
    fdo::DbHandle source = kvoicConfig->srcDb();
    const int index =
        source ? FdoDataImportConfig::FindClass(source->Schema(), kvoicConfig->sourceFdoFeatureClassName)
               : -1;
    fdo::Table* table = index >= 0 ? source->GetTable(index) : nullptr;
    return table ? table->Count(nullptr) : -1;
}

// Stores the textures of the file as resources. A texture that fails a check or cannot be written
// is reported and left out, and the loop goes on, so one bad picture does not end the import.
void KvoicDataImporter::writeTextures(fdo::Database* source)
{
    qmx::Textures textures(source);
    if (!textures.Query()) {
        return;
    }
    std::map<std::wstring, std::wstring> stored; // name as stored -> the name it came from
    while (textures.Next()) {
        // Writers name textures by the path they had ("C:\\tex\\brick.png", "/home/x/brick.png");
        // such a name is cut to its file name, which the materials name, before it is checked.
        // A relative name with "/" folders keeps them.
        const std::wstring original = textures.Name();
        // A leading slash or backslash, or a colon as second character as in "C:", marks a path
        // from the writer's own machine.
        const bool absolute = !original.empty() && (original[0] == L'/' || original[0] == L'\\' ||
                                                    (original.size() > 1 && original[1] == L':'));
        // "walls/brick.png" stays as it is and keeps its folder, while "C:\\tex\\brick.png" and
        // the relative "walls\\brick.png" both become "brick.png".
        const std::wstring name = absolute || original.find(L'\\') != std::wstring::npos
                                      ? ResourceName::FileNameOf(original)
                                      : original;
        if (name.empty()) {
            continue;
        }
        if (!ResourceName::IsSafe(name)) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                          L"Texture '" + original +
                              L"' has a name that leaves the resource folder; skipped.");
            continue;
        }
        // Two paths cut to one file name would overwrite each other: the first one stays.
        const auto taken = stored.emplace(name, original);
        // With "C:\\a\\brick.png" stored first, "D:\\b\\brick.png" is also cut to "brick.png" but
        // has another origin, so it is left out. The same original name coming twice passes this
        // test and is simply written again.
        if (!taken.second && taken.first->second != original) {
            noteChange(L"Texture '" + original + L"' has the file name of texture '" + taken.first->second +
                       L"', which is kept; left out.");
            continue;
        }
        if (name != original) {
            noteChange(L"Texture '" + original + L"' is stored as '" + name +
                       L"': a texture is named by its file "
                       L"name.");
        }
        if (!decodes(textures.Data(), name)) {
            noteChange(L"Texture '" + original + L"' cannot be decoded; left out.");
            continue;
        }
        std::wstring relPath, absPath;
        if (!writeResource(name, textures.Data(), relPath, absPath)) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                          L"Texture '" + original + L"' cannot be written; skipped.");
        }
    }
}

// Notes a name as used in this run. If it was noted before, a queued write to the same file may be
// pending, and two threads must not write one file, so the queue is emptied first. Without a
// writer there is nothing to wait for.
void KvoicDataImporter::claimPath(const std::wstring& name)
{
    // A file still waiting for the second thread is written before it is written again here.
    if (m_files && !m_writtenNow.insert(name).second) {
        m_files->drain();
    }
}

// Writes a resource at once, on the calling thread, replacing a file of the same name. Both paths
// are cleared first and filled only after a complete write, so a caller may take an empty path as
// failure.
bool KvoicDataImporter::writeResource(const std::wstring& name, const std::vector<uint8_t>& bytes,
                                      std::wstring& relPath, std::wstring& absPath)
{
    relPath.clear();
    absPath.clear();
    if (!ResourceName::IsSafe(name)) {
        return false;
    }
    std::wstring rel, abs;
    internalResourceName(name, rel, abs);
    if (abs.empty()) {
        return false;
    }
    // A name with folders: each folder is made once and checked once, with its links resolved.
    const std::wstring folder = kvo::File::DirName(abs);
    const size_t slash = name.find(L'/');
    if (slash != std::wstring::npos && !m_checkedFolders.count(folder)) {
        // Cuts the name off the end of the full path: "/res/walls/brick.png" without the 15
        // characters of "walls/brick.png" leaves "/res/". This relies on the full path ending in
        // the name as given.
        const std::wstring root = abs.substr(0, abs.size() - name.size());
        if (!kvo::File::CheckCreateDirectory(folder) || !ResourceName::ResolvesInside(root, abs)) {
            return false;
        }
        m_checkedFolders.insert(folder);
        // The top folder counts as a used name too. After a texture "house.sff/a.png", a model
        // "house.sff" is not queued but written in turn, where opening a folder as a file fails
        // and is logged.
        m_writtenNow.insert(name.substr(0, slash));
    }
    claimPath(name);
    QFile file(QString::fromStdWString(abs));
    // A short write, as on a full disk, counts as a failure just like a file that cannot be
    // opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        return false;
    }
    relPath = rel;
    absPath = abs;
    return true;
}

// Clears the coverages of this data source from all coverage classes of the model, so that
// importing the roads again does not leave each region twice.
void KvoicDataImporter::removeEarlierRenderRegions()
{
    kvo::Database* db = config->database;
    const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(config->dataSourceGuid);
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        if (db->GetClassType(static_cast<int16_t>(i)) != kvo::ClassType::Coverage) {
            continue;
        }
        kvo::CityObject coverages(db, static_cast<int16_t>(i));
        // The extent is asked for before the removal, since afterwards there are no objects left
        // to measure; it joins the area this import has changed.
        area.add(coverages.queryExtent(&filter));
        coverages.remove(&filter);
    }
}

// The target feature is reused from row to row. Without this, a row without a model would take
// over the model, visibility and placement of the row before it.
void KvoicDataImporter::clearModelValues()
{
    for (const wchar_t* c : {kvo::CityFeature::_ModelUri(), kvo::CityFeature::_ModelVisible(),
                             kvo::CityFeature::_ModelTransform()}) {
        target->clearSetValue(c);
    }
}

// Turns a placement from the file's system into the model's. False means the change of system
// fails around the object; place is then unchanged and must not be used. Without a change of
// system the placement stays as it is.
bool KvoicDataImporter::placeInModel(const fdo::Row* row, ymr::Mat4d& place) const
{
    if (!tf || tf->isIdentity()) {
        return true;
    }
    // The file's placement is in the file's system (a geographic one in degrees); the model's
    // goes on through the change of system, taken as the affine map that matches it where the
    // object lies.
    const ymr::BBox2d box = row->GeomBBOX();
    // Starts from the translation column of the placement. A box gives a better x and y, while the
    // height stays that of the placement.
    double at[3] = {place(0, 3), place(1, 3), place(2, 3)};
    double step = 0;
    if (!box.isEmpty()) {
        at[0] = (box.min[0] + box.max[0]) / 2;
        at[1] = (box.min[1] + box.max[1]) / 2;
        // Half the longer side, so the affine map is matched over the size of the object: a box
        // from (10, 40) to (30, 50) gives the centre (20, 45) and step 10.
        step = std::max(box.max[0] - box.min[0], box.max[1] - box.min[1]) / 2;
    }
    if (!(step > 0)) {
        // A point or an empty box has no size, so the step follows the size of the coordinates: 4
        // for (500000, 4000000), and about 0.00005 for (11.5, 48.1) in degrees, some five metres.
        // The negated test above also catches a step that is not a number.
        step = 1e-6 * std::max({1.0, std::fabs(at[0]), std::fabs(at[1])});
    }
    ymr::Mat4d change;
    const kvo::PointMap toModel = [this](double& x, double& y, double& z) { return tf->apply(x, y, z); };
    if (!kvo::LocalAffine(toModel, at, step, change)) {
        return false;
    }
    // The change stands on the left because the object is first placed in the file's system and
    // only then carried over.
    place = change * place;
    return true;
}

// Chooses the path of a row. A model reference comes first and leads to a surface when the target
// class is terrain, else to a model. A row whose model cannot be used is not lost: it goes on
// below as if it named none. A row left out on purpose returns true, so that the others go on.
bool KvoicDataImporter::processRow(const fdo::Row* row, const kvo::GeometryBuffer* geometry)
{
    const fdo::Value& uri = column(row, qmx::Feature::_MODEL_URI());
    if (!uri.IsNull()) {
        const auto type = config->database->GetClassType(target->classId());
        if (type == kvo::ClassType::TerrainSurface) {
            return processSurface(row, geometry);
        }
        const std::wstring path = processModel(uri.AsText(), false, nullptr);
        if (!path.empty()) {
            target->setText(kvo::CityFeature::_ModelUri(), path.c_str());
            target->setValue(kvo::CityFeature::_ModelVisible(), fdo::Value(1));
            const fdo::Value& xform = column(row, qmx::Feature::_MODEL_XFORM());
            ymr::Mat4d m = ymr::Mat4d::identity();
            if (!xform.IsNull() && !kvo::StringUtils::String2Mat4d(xform.AsText(), L',', L',', m)) {
                KVO_LOG_WARN(logsrc::KvoicDataImporter,
                             L"Model placement '" + xform.AsText() + L"' is no matrix; not used.");
                // Set again so that nothing of a failed parse ends up in the placement.
                m = ymr::Mat4d::identity();
            }
            // Also needed for a row without a placement: the identity still means the file's
            // system and has to be carried over to the model's.
            if (!placeInModel(row, m)) {
                skipRow(L"The model of '" + column(row, qmx::Feature::_EXTERNAL_ID()).AsText() +
                        L"' does not transform into the model's coordinate system; the object is left out.");
                // The model's path and visibility are already set on the target here, so they have
                // to go before the next row uses it.
                clearModelValues();
                return true;
            }
            if (!(m == ymr::Mat4d::identity())) {
                target->setMat4d(kvo::CityFeature::_ModelTransform(), m);
            }
            const bool ok = FdoDataImporter::processRow(row, geometry);
            clearModelValues();
            return ok;
        }
    }
    if (kvoicConfig->sourceFdoFeatureClassName == KvoicDataImportConfig::ROADS_TABLE) {
        return processCorridor(row, geometry);
    }
    if (kvoicConfig->sourceFdoFeatureClassName == kSurfaces) {
        return processSurface(row, geometry);
    }
    return FdoDataImporter::processRow(row, geometry);
}

// Queues a model for the second thread and returns its relative path; an empty result means "not
// queued", and processModel then writes it in turn. Only an exact ".sff" ending qualifies:
// "house.sff" does, "house.SFF" and "house.obj" do not.
std::wstring KvoicDataImporter::writeModelLater(const std::wstring& fileName,
                                                const std::vector<uint8_t>& bytes)
{
    // Only a valid model already in its final form, under a name no file of this run holds yet;
    // anything else takes the path that writes in turn (and names what is wrong).
    if (fileName.empty() || kvo::File::BaseName(fileName) + L".sff" != fileName ||
        !ResourceName::IsSafe(fileName) || kvo::W2U(fileName).size() > kMaxFileNameBytes) {
        return {};
    }
    // Checked before queuing, because a failed write shows up only in finishResourceFiles, where
    // it makes the whole run fail, while a bad model found here costs just that model.
    if (!kvo::SffFile::IsWhole(bytes)) {
        return {};
    }
    std::wstring relPath, absPath;
    internalResourceName(fileName, relPath, absPath);
    // The name is noted last, after the other checks, so that a model refused for another reason
    // does not mark it as used.
    if (absPath.empty() || !m_writtenNow.insert(fileName).second) {
        return {};
    }
    m_files->write(absPath, fileName, bytes.data(), bytes.size());
    return relPath;
}

// Finds a model by reading the table forward as long as the names are asked for in table order,
// and by a query otherwise. With models A, B, C and the requests A, C, B: A is taken from the
// cursor, C is queried while the cursor waits on B, and B is then taken from the cursor. The
// result points to the cursor or to byName, so it holds only until either moves on.
const qmx::Models* KvoicDataImporter::findModel(const std::wstring& name, bool askedBefore,
                                                qmx::Models& byName)
{
    if (!m_modelsInOrder) {
        m_modelsInOrder = std::make_unique<qmx::Models>(m_source);
        m_modelsLeft = m_modelsInOrder->Query();
        // Marks the place before the first row as used, so that the step below moves on to the
        // first row.
        m_modelTaken = true;
    }
    // The cursor moves only after its row was used. A row nobody has asked for yet stays current
    // and waits for its request.
    if (m_modelsLeft && m_modelTaken) {
        m_modelsLeft = m_modelsInOrder->Next();
        m_modelTaken = false;
    }
    // A row taken here is the first of its name, as the lookup would find it: each row passed
    // before was taken for its own name, and a name asked for before may lie behind.
    if (m_modelsLeft && !askedBefore) {
        const fdo::Value& stored = m_modelsInOrder->Get(qmx::Models::_NAME());
        // Only names stored as text are compared here; other kinds are left to the query and the
        // database's own comparison.
        if (stored.kind() == fdo::Value::Kind::Text && stored.AsText() == name) {
            m_modelTaken = true;
            return m_modelsInOrder.get();
        }
    }
    const fdo::Expression filter = qmx::DbObject::Equals(qmx::Models::_NAME(), fdo::Value(name));
    return byName.Query(&filter) && byName.Next() ? &byName : nullptr;
}

// Stores a model as a resource, converting it if needed, and returns its relative path, or an
// empty one on failure. Results are kept by name and form, since one model can serve both as an
// object and as a surface. The transform is used only for a surface built from triangles.
std::wstring KvoicDataImporter::processModel(const std::wstring& modelName, bool asTin,
                                             const kvo::GeoTransform* transform)
{
    const auto key = std::make_pair(modelName, asTin);
    const auto cached = modelCache.find(key);
    if (cached != modelCache.end()) {
        return cached->second;
    }
    modelCache[key].clear(); // tried once per run, whatever comes of it

    qmx::Models byName(m_source);
    // The entry of this form was added just above, so the other form tells whether the name was
    // asked for before. If it was, the cursor may already have passed its row.
    const qmx::Models* found =
        findModel(modelName, modelCache.count(std::make_pair(modelName, !asTin)) != 0, byName);
    if (!found) {
        KVO_LOG_ERROR(logsrc::KvoicDataImporter, L"Model '" + modelName + L"' is not in the file.");
        return {};
    }
    const qmx::Models& models = *found;
    const std::wstring fileName = ResourceName::FileNameOf(models.Name());
    // A surface cannot wait for the second thread: its file is opened or converted right after
    // this.
    if (m_files && !asTin) {
        const std::wstring later = writeModelLater(fileName, models.Data());
        if (!later.empty()) {
            modelCache[key] = later;
            return later;
        }
    }
    std::wstring fileRel, filePath;
    if (fileName.empty() || !writeResource(fileName, models.Data(), fileRel, filePath)) {
        KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                      L"Model '" + modelName + L"' cannot be written under the name '" + fileName + L"'.");
        return {};
    }
    // "house.obj" becomes "house.sff" as an object and "house.qcvl" as a surface. If the name
    // stays the same, the file just written is already the resource.
    const std::wstring resourceName = kvo::File::BaseName(fileName) + (asTin ? L".qcvl" : L".sff");
    std::wstring relPath, absPath;
    internalResourceName(resourceName, relPath, absPath);
    if (absPath.empty()) {
        return {};
    }
    if (resourceName != fileName) {
        // The converted model takes the name a model of this run may have queued for the second
        // thread ("x.sff" before "x.obj"): that write ends first, as it would have in turn.
        claimPath(resourceName);
        std::wstring mtlPath;
        if (!models.Mtl().empty()) {
            std::wstring mtlRel;
            // The result is not tested: if the material file cannot be written, mtlPath stays
            // empty, the conversion is still tried and there is nothing to remove afterwards.
            writeResource(kvo::File::BaseName(fileName) + L".mtl", models.Mtl(), mtlRel, mtlPath);
        }
        bool ok = false;
        if (asTin) {
            kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(filePath);
            // A mesh that cannot be loaded gives no points, just like one without triangles, and
            // both end in the error below.
            std::vector<kvo::TinSurface::Point3> points = mesh ? mesh->getTriangles() : decltype(points)();
            if (!points.empty()) {
                if (transform) {
                    for (auto& p : points) {
                        transform->apply(p[0], p[1], p[2]);
                    }
                }
                ok = kvo::TinSurface::CreateFromTriangles(points, absPath) != nullptr;
            }
            if (!ok) {
                KVO_LOG_ERROR(logsrc::KvoicDataImporter, L"Failed to create TIN: " + absPath);
            }
        } else {
            FbxDataImporter::SffConversionConfig settings;
            settings.createSffFlag = false;
            ok = FbxDataImporter::ConvertToSff(absPath.c_str(), filePath.c_str(), settings, nullptr, nullptr);
            if (!ok) {
                KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                              L"Model '" + modelName + L"' could not be converted.");
            }
        }
        // The source model served only the conversion, so it is removed whether that worked or
        // not; only the converted resource stays.
        kvo::File::Remove(filePath);
        if (!mtlPath.empty()) {
            kvo::File::Remove(mtlPath);
        }
        if (!ok) {
            return {};
        }
    } else if (!asTin) {
        // The model was written under its final name before this check, so an invalid one has to
        // be removed again. A surface gets no check here; processSurface finds out when it opens
        // the file.
        kvo::SffFile check;
        if (!kvo::SffFile::FromBytes(models.Data(), check)) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter, L"Model '" + modelName + L"' is no valid .sff file.");
            kvo::File::Remove(absPath);
            return {};
        }
    }
    // Set only on success. The earlier returns leave the entry empty, so a repeated request fails
    // quietly, without another try or a second message.
    modelCache[key] = relPath;
    return relPath;
}

// Builds or opens the TIN of a terrain row, from the file's stored points and triangles when the
// row names no model, else from the model. The TIN then gives the row its triangle count, heights
// and outline, and that outline is stored in place of the row's own geometry. A surface that fails
// is logged and left out.
bool KvoicDataImporter::processSurface(const fdo::Row* row, const kvo::GeometryBuffer* geometry)
{
    std::wstring relPath, absPath;
    std::shared_ptr<kvo::TinSurface> tin;
    const fdo::Value& uri = column(row, qmx::Feature::_MODEL_URI());
    const std::wstring surfaceName = column(row, qmx::Feature::_NAME()).AsText();
    if (uri.IsNull()) {
        const fdo::Value& ext = column(row, qmx::Feature::_EXTERNAL_ID());
        // Without an external id the row id names the file: row 12 gives "12.qcvl".
        const std::wstring id = ext.IsNull() ? std::to_wstring(row->ID()) : ext.AsText();
        const std::wstring name = id + L".qcvl";
        if (ResourceName::IsSafe(name)) {
            internalResourceName(name, relPath, absPath);
        }
        tin = absPath.empty() ? nullptr : kvo::TinSurface::CreateEmpty(absPath, false);
        if (!tin) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                          L"Failed to create resource file: " + (absPath.empty() ? name : absPath) + L".");
            return true;
        }
        qmx::TinSurface stored(m_source);
        bool read = false;
        if (stored.Init(surfaceName)) {
            stored.BeginReadPoints();
            stored.BeginReadTriangles();
            QmxTinSurfaceReader reader(stored, placementTf.get());
            read = tin->importTin(reader);
            stored.EndReadPoints();
            stored.EndReadTriangles();
        }
        // A surface missing from the file, or one whose data breaks off, is no surface at all.
        if (!read || tin->TriangleCount() == 0 || !tin->Save()) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                          L"Failed to read surface from QMX: '" + surfaceName + L"'; skipped.");
            // Let go before the file is removed, since some systems refuse to delete a file that
            // is still open.
            tin.reset();
            kvo::File::Remove(absPath);
            return true;
        }
    } else {
        const ymr::BBox2d box = row->GeomBBOX();
        auto transform = std::make_shared<kvo::CompositeTransform>();
        transform->add(std::static_pointer_cast<kvo::GeoTransform>(placementTf));
        if (!box.isEmpty()) {
            // Moves the model to where the row lies: a box from (100, 300) to (200, 340) gives a
            // shift of (150, 320). Heights are not shifted.
            transform->add(std::make_shared<kvo::MatrixTransform>(kvo::MatrixTransform::Translation(
                (box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, 0.0)));
        }
        const std::wstring path = processModel(uri.AsText(), true, transform.get());
        if (path.empty()) {
            // Logged by processModel; the other rows go on.
            return true;
        }
        internalResourceName(ResourceName::FileNameOf(path), relPath, absPath);
        tin = absPath.empty() ? nullptr : kvo::TinSurface::Open(absPath, false);
        if (!tin) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter, L"Failed to open TIN: " + absPath);
            return true;
        }
    }

    std::shared_ptr<kvo::SRSCoordSys> cs = config->srcCS();
    // An arbitrary system has no place on Earth, so the system of the configured position is used.
    // If that one is in degrees, a UTM zone around the position takes over, as the TIN's plane is
    // not in degrees; a longitude of 11.5 falls in zone 32.
    if (cs && cs->IsArbitrary()) {
        cs = config->posCS();
        if (cs && cs->IsGeographic()) {
            ymr::BBox2d point;
            point.add(ymr::Vec<2, double>{{config->position[0], config->position[1]}});
            cs = cs->GetBestFittingUTM84Projection(point);
        }
    }
    target->setText(kvo::TerrainBase::_Uri(), relPath.c_str());
    target->setInt(kvo::TerrainSurface::_SurfaceType(), 1);
    target->setInt(kvo::TerrainSurface::_NumberOfTriangles(), tin->TriangleCount());
    target->setText(kvo::TerrainBase::_CSCode(), cs ? cs->GetCode().c_str() : L"");
    const ymr::BBox3d box = tin->GetBBox();
    // An empty box has its minimum above its maximum, and such bounds must not be stored as
    // heights.
    if (box.min[0] <= box.max[0] && box.min[1] <= box.max[1] && box.min[2] <= box.max[2]) {
        // Heights are in the unit of the system the TIN is in: a vertical part's own, metres for
        // a geographic plane without one; not the plane's unit.
        const double toMetres =
            kvo::UnitConverter::UnitToMeters(cs ? cs->GetHeightUOM() : kvo::Unit::Unknown, 1.0);
        // Heights of 10 and 50 in international feet are stored as 3.048 and 15.24 metres.
        target->setDouble(kvo::TerrainSurface::_MinZ(), box.min[2] * toMetres);
        target->setDouble(kvo::TerrainSurface::_MaxZ(), box.max[2] * toMetres);
    }
    kvo::GeometryBuffer outline = tin->GetBorder();
    // The border comes in the TIN's system and is brought to the target's here. Without a system,
    // or without a transform between the two, it stays as it is.
    if (cs) {
        if (auto toTarget = kvo::SRSTransform::Create(cs, targetCS())) {
            kvo::CompositeTransform step;
            step.add(toTarget);
            step.applyTo(outline);
        }
    }
    tin.reset();
    return FdoDataImporter::processRow(row, &outline);
}

// Imports the render regions of a road as coverages and then the road itself. The regions are
// found by the road's external id, so a row without one is left out. A region that fails does not
// stop the road; the number stored decides whether the road gets a model path.
bool KvoicDataImporter::processCorridor(const fdo::Row* row, const kvo::GeometryBuffer* geometry)
{
    const fdo::Value& ext = column(row, qmx::Feature::_EXTERNAL_ID());
    if (ext.IsNull()) {
        KVO_LOG_ERROR(logsrc::KvoicDataImporter, L"Corridor with invalid external ID found. Skipped.");
        return true;
    }
    const std::wstring id = ext.AsText();
    int64_t count = 0;
    if (kvoicConfig->useRenderRegions()) {
        qmx::DbObject regions(m_source, L"COVERAGES");
        kvo::Database* db = config->database;
        const wchar_t* coverageClass = db->GetSomeClass(kvo::ClassType::Coverage);
        if (!coverageClass) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                          L"The model has no coverage class: the render regions of corridor " + id +
                              L" are not imported.");
        } else if (regions.IsValid()) {
            // Read at the first corridor that needs them and kept for the rest of the run, as the
            // materials are the same for all corridors.
            if (!m_materialsRead) {
                processMaterials(m_source, m_materials);
                m_materialsRead = true;
            }
            const int64_t total = regions.Count();
            kvo::Progress progress(L"Processing Corridor Render Regions...", 0, 2, true);
            kvo::Coverage coverage(db, std::wstring(coverageClass));
            const fdo::Expression filter = qmx::DbObject::Equals(qmx::Feature::_PARENT_ID(), fdo::Value(id));
            regions.Query(&filter);
            while (regions.Next()) {
                // Progress is measured by the region's id against the whole table, not against
                // this corridor's share: id 50 of 200 rows shows 25 percent.
                progress.updateValue(total > 0 ? static_cast<int>(regions.Id() * 100 / total) : 0);
                if (progress.isCancelRequested()) {
                    markCancelled();
                    return false;
                }
                std::vector<uint8_t> wkb = regions.Get(qmx::Feature::_GEOMETRY()).Blob();
                kvo::GeometryBufferPtr shape = wkb.empty() ? nullptr : kvo::GeometryBuffer::FromWkb(wkb);
                if (!shape) {
                    continue;
                }
                // The change of system comes before the flattening, so that it still has the
                // heights to work with.
                geoTransform(*shape);
                if (!kvoicConfig->destructiveRenderRegions()) {
                    *shape = to2D(*shape);
                }
                // One coverage object serves all regions, so the values of the region before have
                // to go first.
                coverage.clearSetValues();
                coverage.setGeometry(shape);
                coverage.setExternalID(id.c_str());
                // This id is what removeEarlierRenderRegions looks for when the roads are imported
                // again.
                coverage.setDataSourceID(config->dataSourceGuid.c_str());
                coverage.setSmoothRadius(0.0);
                // An unknown material adds an empty entry to the map, and an empty style is stored
                // as null, leaving the region without a manual style.
                const std::wstring& style = m_materials[regions.GetText(qmx::Feature::_MATERIAL_ID())];
                coverage.setText(kvo::CityFeature::_ManualStyle(), style.empty() ? nullptr : style.c_str());
                if (coverage.insert() > 0) {
                    ++count;
                } else {
                    KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                                  L"Could not insert a render region of corridor " + id + L".");
                }
            }
            regions.EndQuery();
        }
    }
    std::wstring relPath, absPath;
    if (count > 0 && ResourceName::IsSafe(id + L".qcvl")) {
        internalResourceName(id + L".qcvl", relPath, absPath);
    }
    // A road with no stored region, or with an id that cannot name a file, is still imported, but
    // with its model hidden and no path.
    if (!relPath.empty()) {
        target->setValue(kvo::CityFeature::_ModelVisible(), fdo::Value(1));
        target->setText(kvo::CityFeature::_ModelUri(), relPath.c_str());
    } else {
        if (count > 0) {
            KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                          L"Corridor external ID '" + id + L"' cannot name a resource file.");
        }
        target->setValue(kvo::CityFeature::_ModelVisible(), fdo::Value(0));
        target->setNull(kvo::CityFeature::_ModelUri());
    }
    const bool ok = FdoDataImporter::processRow(row, geometry);
    clearModelValues();
    return ok;
}

// Fills the map from material id to style text: JSON for a material with a texture, a colour
// string for one without. The key is the row id as text, so that material 7 is found under "7"
// when processCorridor looks up a region's material.
void KvoicDataImporter::processMaterials(fdo::Database* source,
                                         std::map<std::wstring, std::wstring>& materials)
{
    qmx::Materials rows(source);
    if (!rows.Query()) {
        return;
    }
    while (rows.Next()) {
        const std::wstring key = std::to_wstring(rows.Id());
        const std::wstring map = rows.MapDiffuse();
        if (!map.empty()) {
            // Cut as writeTextures cuts a full path, so "C:\\tex\\brick.png" leads to "brick.png"
            // in both places.
            const std::wstring fileName = ResourceName::FileNameOf(map);
            std::wstring relPath, absPath;
            if (ResourceName::IsSafe(fileName)) {
                internalResourceName(fileName, relPath, absPath);
            }
            if (relPath.empty()) {
                KVO_LOG_ERROR(logsrc::KvoicDataImporter,
                              L"Material texture '" + map + L"' cannot name a resource file; not used.");
                materials[key].clear();
                continue;
            }
            kvo::MaterialStyle style;
            style.diffuseTexture = relPath;
            kvo::Dom doc;
            style.to(doc);
            std::wostringstream text;
            kvo::DomWriterJson::ToStream(doc, text, L" ", L" ");
            materials[key] = text.str();
        } else {
            // Parts missing from the text keep these zeros: "0.5" alone gives a half red with no
            // green or blue.
            float c[3] = {0, 0, 0};
            std::sscanf(kvo::W2U(rows.Diffuse()).c_str(), "%f,%f,%f", &c[0], &c[1], &c[2]);
            const double opacity = rows.Opacity();
            // Expects a value from 0 to 1 and cuts the fraction off instead of rounding: 0.5 gives
            // 127.5 and so 127, and 1 gives 255.
            auto channel = [](double v) {
                return static_cast<uint8_t>(static_cast<int64_t>(v * 255) & 0xff);
            };
            const ymr::Color color{channel(c[0]), channel(c[1]), channel(c[2]), channel(opacity)};
            materials[key] = kvo::StringUtils::Color2String(color);
        }
    }
}

} // namespace kvo::api
