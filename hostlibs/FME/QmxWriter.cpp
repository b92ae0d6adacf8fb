/*
 * Writes converted features into a new SQLite file that is built under one path and renamed to its
 * destination at the end. The calls go in order: open lays out the file and begins a transaction,
 * write adds one feature with its model, textures or surface, finish commits and syncs, and moveTo
 * renames. After a failed write the caller calls abort, which rolls back and deletes the file.
 * State shared by the writes keeps names unique and remembers textures and attribute columns
 * already handled. CoordSysFromSrsName and NorthFirst turn a GML srsName into the coordinate
 * system and axis order that open takes.
 */
#include "FME/QmxWriter.h"

#include "FME/PlainSrsName.h"
#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/DbPool.h"
#include "FdoBridge/Table.h"
#include "QMX/DbObject.h"
#include "QMX/Models.h"
#include "QMX/Schema.h"
#include "QMX/Textures.h"
#include "QMX/TinSurface.h"
#include "YMR_Core/File.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <utility>

namespace fme {

namespace {
// Attribute columns per table; objects with more attributes keep the first ones.
const int kMaxAttributeColumns = 64;
// Textures larger than this are not taken into the file.
const qint64 kMaxTextureSize = qint64(256) << 20;

// Letters, digits and "_", starting with a letter, at most 48 characters.
std::wstring columnName(const std::wstring& attribute)
{
    // Each unfit character becomes one underscore, so gml:id gives gml_id; a name that does not
    // start with a letter gets a prefix, so 2nd gives A_2nd. Different attributes can end up with
    // the same column name, which attributeColumn handles.
    std::wstring name;
    for (wchar_t c : attribute) {
        if (name.size() >= 48) {
            break;
        }
        name += (c < 128 && (std::iswalnum(c) || c == L'_')) ? c : L'_';
    }
    if (name.empty() || !std::iswalpha(name[0])) {
        name = L"A_" + name;
    }
    return name;
}
} // namespace

QmxWriter::QmxWriter(const std::wstring& path, const std::wstring& sourceFolder, ConversionLog& log)
    : m_path(path), m_sourceFolder(sourceFolder), m_log(log)
{
}

QmxWriter::~QmxWriter()
{
    // m_db is null after finish, so a finished file stays in place for moveTo.
    if (m_db) {
        abort();
    }
}

// Tries several readings in order: special forms are rewritten as EPSG names, then come PROJ's
// database, GDAL, and last a search for an EPSG code in the text. Returns an empty system when
// none gives a result, and one without WKT when SRSCoordSys gives nothing for the code.
fdo::CoordSys QmxWriter::CoordSysFromSrsName(const std::string& srsName)
{
    QString text = QString::fromStdString(srsName).trimmed();
    // Forms GDAL does not read without the network, or not at all: the old GML srs file's
    // anchors and the German surveying authorities' names.
    static const QRegularExpression gmlFile(
        QStringLiteral("^https?://www\\.opengis\\.net/gml/srs/epsg\\.xml#(\\d+)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression advUtm(QStringLiteral("^urn:adv:crs:ETRS89_UTM(\\d\\d)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression advGk(QStringLiteral("^urn:adv:crs:DE_DHDN_3GK([2-5])"),
                                          QRegularExpression::CaseInsensitiveOption);
    // ETRS89_UTM32 gives EPSG:25832, and DE_DHDN_3GK3 gives 31464 + 3, so EPSG:31467. The two
    // German patterns have no end anchor, so text after the zone is ignored.
    if (const auto m = gmlFile.match(text); m.hasMatch()) {
        text = QStringLiteral("EPSG:") + m.captured(1);
    } else if (const auto m = advUtm.match(text); m.hasMatch()) {
        text = QStringLiteral("EPSG:258") + m.captured(1);
    } else if (const auto m = advGk.match(text); m.hasMatch()) {
        text = QStringLiteral("EPSG:") + QString::number(31464 + m.captured(1).toInt());
    }
    // GDAL reads URNs with and without a version, compound URNs and the OGC's http names
    // locally; other addresses it would fetch, so they never reach it.
    static const QRegularExpression local(
        QStringLiteral("^(urn:|EPSG:\\d|https?://www\\.opengis\\.net/def/crs)"),
        QRegularExpression::CaseInsensitiveOption);
    QString code;
    // Set once PROJ or GDAL has read the name; the text search below is then skipped even if no
    // code came out.
    bool known = false;
    // The plain EPSG names are answered from PROJ's database, which GDAL reads them from too,
    // without GDAL's own set-up of PROJ on its first use in the process.
    if (const auto plain = ReadPlainSrsName(text.toStdString())) {
        known = true;
        code = QString::fromStdString(plain->code);
    } else if (local.match(text).hasMatch()) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        // Each push needs its pop, on the early return below too, or later GDAL errors of this
        // thread would stay silent.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (OSRSetFromUserInput(srs, text.toUtf8().constData()) == OGRERR_NONE) {
            known = true;
            // A compound system's horizontal part: heights stay numbers of the file. A projected
            // system is named by its own code only: its base system's code would read metres
            // as degrees.
            const char* node = OSRIsProjected(srs) ? "PROJCS" : "GEOGCS";
            const char* authority = OSRGetAuthorityName(srs, node);
            const char* number = OSRGetAuthorityCode(srs, node);
            if (authority && number &&
                QString::fromLatin1(authority).compare(QLatin1String("EPSG"), Qt::CaseInsensitive) == 0) {
                code = QString::fromLatin1(number);
            } else {
                // No EPSG code: the system as GDAL read it, by its own name (taken before the
                // vertical part goes, which frees the names).
                const std::wstring own =
                    authority && number ? kvo::U2W(std::string(authority) + ":" + number) : std::wstring();
                char* wkt = nullptr;
                if (OSRStripVertical(srs) == OGRERR_NONE && OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) {
                    const std::wstring definition = kvo::U2W(wkt);
                    CPLFree(wkt);
                    CPLPopErrorHandler();
                    OSRDestroySpatialReference(srs);
                    return fdo::CoordSys(L"", own.c_str(), definition.c_str());
                }
                CPLFree(wkt);
            }
        }
        CPLPopErrorHandler();
        OSRDestroySpatialReference(srs);
    }
    if (code.isEmpty() && !known) {
        // The first EPSG code of any other form.
        static const QRegularExpression epsg(QStringLiteral("EPSG(?::[\\d.]*:|::|/0/|/|:)(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        // The longer separators come first in the pattern: EPSG/0/25832 gives 25832, where a plain
        // slash tried first would give 0.
        const QRegularExpressionMatch m = epsg.match(text);
        if (!m.hasMatch()) {
            return fdo::CoordSys();
        }
        code = m.captured(1);
    }
    if (code.isEmpty()) {
        return fdo::CoordSys();
    }
    const std::wstring name = L"EPSG:" + code.toStdWString();
    const kvo::SRSCoordSysPtr cs = kvo::SRSCoordSys::Create(name);
    return fdo::CoordSys(L"", name.c_str(), cs ? cs->GetWkt().c_str() : L"");
}

// Tells whether coordinates under this name come north first. Only the URN and http definition
// forms are taken to follow the system's own axis order: EPSG:4326 gives false,
// urn:ogc:def:crs:EPSG::4326 gives true. A name GDAL cannot read gives false.
bool QmxWriter::NorthFirst(const std::string& srsName)
{
    const QString text = QString::fromStdString(srsName).trimmed();
    static const QRegularExpression ordered(
        QStringLiteral("^(urn:ogc:def:crs|https?://www\\.opengis\\.net/def/crs)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!ordered.match(text).hasMatch()) {
        return false;
    }
    if (const auto plain = ReadPlainSrsName(text.toStdString()); plain && plain->northEast) {
        return *plain->northEast;
    }
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool north = false;
    if (OSRSetFromUserInput(srs, text.toUtf8().constData()) == OGRERR_NONE) {
        // Read east first, the data's axis 1 is the system's axis 2 when the system is north first.
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        int count = 0;
        const int* mapping = OSRGetDataAxisToSRSAxisMapping(srs, &count);
        north = mapping && count >= 2 && mapping[0] == 2 && mapping[1] == 1;
    }
    CPLPopErrorHandler();
    OSRDestroySpatialReference(srs);
    return north;
}

// Changes f in place, swapping x and y in the geometry, origin, model and terrain points; heights
// stay. A second run on the same feature would undo the first, so each feature should go through
// write once.
void QmxWriter::swapAxes(ConvertedFeature& f)
{
    if (!f.geometry.empty()) {
        if (const auto g = kvo::GeometryBuffer::FromWkb(f.geometry)) {
            kvo::GeometryBuffer swapped;
            swapped.setType(g->type(), g->is3d());
            const auto& groups = g->partGroups();
            for (size_t i = 0; i < g->parts().size(); ++i) {
                std::vector<kvo::GeometryBuffer::Point> part = g->parts()[i];
                for (auto& p : part) {
                    std::swap(p.x, p.y);
                }
                swapped.addPart(std::move(part), i < groups.size() ? groups[i] : 0);
            }
            f.geometry = swapped.ToWkb();
        }
    }
    // Origin and vertices are both swapped, since a vertex's place is their sum.
    std::swap(f.origin[0], f.origin[1]);
    // A swap mirrors: each triangle turns its other side out unless two corners change places.
    for (auto& mesh : f.model.meshes) {
        for (auto& v : mesh.vertices) {
            std::swap(v.position[0], v.position[1]);
            std::swap(v.normal[0], v.normal[1]);
        }
        // Corners (0,0), (1,0), (0,1) run counterclockwise; swapped they are (0,0), (0,1), (1,0),
        // clockwise, and exchanging the last two brings the order back.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
        }
    }
    for (auto& p : f.tinPoints) {
        std::swap(p[0], p[1]);
    }
    for (auto& t : f.tinTriangles) {
        std::swap(t[1], t[2]);
    }
}

// Makes a name of at most 64 characters from free text, with an underscore for each unfit
// character: Haus 1/2 gives Haus_1_2. Empty text gives object, as dots alone do. Different texts
// can give the same name, so write passes the result through uniqueName.
std::wstring QmxWriter::SafeName(const std::wstring& text)
{
    std::wstring name;
    for (wchar_t c : text) {
        if (name.size() >= 64) {
            break;
        }
        name += (c < 128 && (std::iswalnum(c) || c == L'_' || c == L'-' || c == L'.')) ? c : L'_';
    }
    // No name of dots alone ("." and ".." are folders).
    if (name.find_first_not_of(L'.') == std::wstring::npos) {
        name = L"object";
    }
    return name;
}

// Must succeed before the first write. With northFirst, write swaps the axes of each feature. A
// failure after the store is made removes the file through abort.
bool QmxWriter::open(const fdo::CoordSys& cs, bool northFirst)
{
    m_northFirst = northFirst;
    // Synced once, when finished (below).
    if (!fdo::DatabaseSqlite::CreateStore(m_path, false)) {
        m_log.error("Cannot create the model exchange file " + kvo::W2U(m_path));
        return false;
    }
    m_db = fdo::DbPool::CreateConnection(m_path, L"OSGeo.SQLite", L"", true);
    // The file is new, written in one transaction, renamed into place only once committed and
    // removed on any failure: a write-ahead log would only write every page twice and read it
    // back at the checkpoint. The rollback journal is kept in memory (a new file's pages need
    // none), and the file is synced once when finished instead of at every step of its layout.
    if (auto* sqlite = dynamic_cast<fdo::DatabaseSqlite*>(m_db)) {
        // SQLite does not change these two settings inside a transaction, so they come before
        // BeginTransaction.
        sqlite->Execute("PRAGMA synchronous=OFF");
        sqlite->Execute("PRAGMA journal_mode=MEMORY");
    }
    if (!m_db || !qmx::Schema::Setup(m_db, cs) || !qmx::Schema::StampVersion(m_db) ||
        !m_db->BeginTransaction()) {
        m_log.error("Cannot lay out the model exchange file " + kvo::W2U(m_path));
        abort();
        return false;
    }
    m_inTransaction = true;
    return true;
}

// Models and surfaces share m_names, so a name is given out once across both. The number goes
// before the extension: a second b1.sff becomes b1_2.sff, a third b1_3.sff. A dot at the very
// start does not begin an extension.
std::wstring QmxWriter::uniqueName(const std::wstring& wanted)
{
    std::wstring name = wanted;
    const size_t dot = wanted.rfind(L'.');
    const std::wstring base = dot == std::wstring::npos || dot == 0 ? wanted : wanted.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos || dot == 0 ? L"" : wanted.substr(dot);
    for (int n = 2; m_names.count(name); ++n) {
        name = base + L"_" + std::to_wstring(n) + ext;
    }
    m_names.insert(name);
    return name;
}

// Tries each texture name once; a name that failed is remembered too, so its warning is not
// repeated. A texture left out does not fail the feature.
void QmxWriter::writeTexture(const std::wstring& name)
{
    if (!m_textures.insert(name).second) {
        return;
    }
    const QString folder = QDir(QString::fromStdWString(m_sourceFolder)).canonicalPath();
    const QFileInfo file(QDir(folder).filePath(QString::fromStdWString(name)));
    const QString resolved = file.canonicalFilePath();
    QFile in(resolved);
    // The added slash makes the match end at a folder border: the folder /data/a does not accept
    // /data/ab/x.png.
    if (resolved.isEmpty() || !resolved.startsWith(folder + QLatin1Char('/')) || !file.isFile() ||
        file.size() > kMaxTextureSize || !in.open(QIODevice::ReadOnly)) {
        m_log.warn("Texture '" + kvo::W2U(name) +
                   "' is not a readable file in the source's folder; left out.");
        return;
    }
    const QByteArray data = in.readAll();
    qmx::Textures textures(m_db);
    if (textures.Add(name, std::vector<uint8_t>(data.begin(), data.end())) < 0) {
        m_log.warn("Texture '" + kvo::W2U(name) + "' could not be stored; left out.");
    }
}

// Returns the index of the column for a source attribute, adding the column on first use, or -1
// when it is left out. m_attributeColumns remembers the outcome by source name, with an empty text
// for a refusal, so a refused attribute is not tried again.
int QmxWriter::attributeColumn(const std::wstring& table, const std::wstring& name, const fdo::Value& value)
{
    auto& columns = m_attributeColumns[table];
    const auto known = columns.find(name);
    fdo::Table* t = m_db->GetTable(table);
    if (known != columns.end()) {
        return known->second.empty() ? -1 : t->Def().IndexOf(known->second);
    }
    std::wstring column = columnName(name);
    // The attributes a b and a-b both give a_b: the first takes it, the second gets ATTR_a_b, and
    // a third such name, a/b, is left out.
    if (t->Def().IndexOf(column) >= 0) {
        column = L"ATTR_" + column;
    }
    if (t->Def().IndexOf(column) >= 0 || m_attributeCount[table] >= kMaxAttributeColumns) {
        // At 64 columns the warning is given and the count stepped to 65, which keeps the limit in
        // force and the warning to one per table.
        if (m_attributeCount[table] == kMaxAttributeColumns) {
            m_log.warn("More than " + std::to_string(kMaxAttributeColumns) + " attributes in " +
                       kvo::W2U(table) + "; the further ones are left out.");
            ++m_attributeCount[table];
        }
        columns[name].clear();
        return -1;
    }
    fdo::TableDef def = t->Def();
    // The first value seen fixes the column's type; kinds other than integer and real make a text
    // column.
    const fdo::DataType type = value.kind() == fdo::Value::Kind::Int    ? fdo::DataType::Int64
                               : value.kind() == fdo::Value::Kind::Real ? fdo::DataType::Double
                                                                        : fdo::DataType::Text;
    def.AddColumn(fdo::ColumnDef(column, type));
    fdo::DatabaseDef change;
    change.Add(def);
    if (!m_db->ApplySchema(change)) {
        columns[name].clear();
        return -1;
    }
    ++m_attributeCount[table];
    columns[name] = column;
    return m_db->GetTable(table)->Def().IndexOf(column);
}

// Stores the model and its textures or the surface first, then the row that names them. After
// false, parts of the feature may already be in the open transaction, so the caller has to abort
// rather than finish.
bool QmxWriter::write(ConvertedFeature& f)
{
    if (!m_db || !f.table) {
        return false;
    }
    if (m_northFirst) {
        swapAxes(f);
    }
    std::wstring modelName, surfaceName;
    if (f.model.triangleCount() > 0) {
        modelName = uniqueName(SafeName(f.externalId.empty() ? L"object" : f.externalId) + L".sff");
        qmx::Models models(m_db);
        if (models.Add(modelName, f.model.toBytes()) < 0) {
            m_log.error("Cannot store the model of " + kvo::W2U(f.externalId));
            return false;
        }
        for (const std::wstring& texture : f.textures) {
            writeTexture(texture);
        }
    }
    const bool surface = std::wstring(f.table) == qmx::Schema::Surfaces();
    if (surface && !f.tinPoints.empty()) {
        surfaceName = uniqueName(SafeName(f.externalId.empty() ? L"surface" : f.externalId));
        qmx::TinSurface tin(m_db);
        bool ok = tin.Create(surfaceName);
        for (const auto& p : f.tinPoints) {
            ok = ok && tin.AddPoint({p[0], p[1], p[2], 0});
        }
        for (const auto& t : f.tinTriangles) {
            ok = ok && tin.AddTriangle({{t[0], t[1], t[2], -1, -1, -1}, 0});
        }
        // Finish is called before ok is tested, so it runs even when a point or triangle failed
        // and the remaining adds were skipped.
        if (!tin.Finish() || !ok) {
            m_log.error("Cannot store the surface " + kvo::W2U(f.externalId));
            return false;
        }
    }

    // Attribute columns first: adding one renews the table objects.
    std::vector<std::pair<std::wstring, const fdo::Value*>> attributes;
    for (const auto& [name, value] : f.attributes) {
        if (attributeColumn(f.table, name, value) >= 0) {
            // Points into f.attributes, which must stay unchanged until the values are set in the
            // row.
            attributes.emplace_back(m_attributeColumns[f.table][name], &value);
        }
    }
    fdo::Table* table = m_db->GetTable(f.table);
    if (!table) {
        return false;
    }
    const fdo::TableDef& def = table->Def();
    // The row is built on this definition, so no column may be added between here and Insert.
    fdo::Row row(&def);
    // Columns the table does not have are passed over, so ROOFHEIGHT reaches only tables with such
    // a column.
    auto set = [&](const wchar_t* column, const fdo::Value& value) {
        const int index = def.IndexOf(column);
        if (index >= 0) {
            row.Set(index, value);
        }
    };
    set(qmx::Feature::_EXTERNAL_ID(), f.externalId.empty() ? fdo::Value::Null() : fdo::Value(f.externalId));
    // A surface's row carries the stored surface's name in the name column, so the object's own
    // name goes to the description and f.description is not used.
    if (surface) {
        set(qmx::Feature::_NAME(), fdo::Value(surfaceName));
        set(qmx::Feature::_DESCRIPTION(), f.name.empty() ? fdo::Value::Null() : fdo::Value(f.name));
    } else {
        set(qmx::Feature::_NAME(), f.name.empty() ? fdo::Value::Null() : fdo::Value(f.name));
        set(qmx::Feature::_DESCRIPTION(),
            f.description.empty() ? fdo::Value::Null() : fdo::Value(f.description));
    }
    set(qmx::Feature::_GEOMETRY(), fdo::Value(f.geometry));
    if (!modelName.empty()) {
        // The translation sits in the last column: origin (500000, 5400000, 120) puts model vertex
        // (1, 2, 3) at (500001, 5400002, 123).
        ymr::Mat4d m = ymr::Mat4d::identity();
        m(0, 3) = f.origin[0];
        m(1, 3) = f.origin[1];
        m(2, 3) = f.origin[2];
        set(qmx::Feature::_MODEL_URI(), fdo::Value(modelName));
        set(qmx::Feature::_MODEL_XFORM(), fdo::Value(kvo::StringUtils::Mat4d2String(m, L',', L',')));
    }
    if (!std::isnan(f.roofHeight)) {
        set(L"ROOFHEIGHT", fdo::Value(f.roofHeight));
    }
    for (const auto& [column, value] : attributes) {
        set(column.c_str(), *value);
    }
    if (table->Insert(row) < 0) {
        m_log.error("Cannot store the object " + kvo::W2U(f.externalId));
        return false;
    }
    ++m_counts[f.table];
    return true;
}

// Commits, gives the connection back and then syncs the file, which open's synchronous=OFF left
// undone. A failed commit or sync removes the file. Afterwards m_db is null, so further writes
// return false.
bool QmxWriter::finish()
{
    if (!m_db) {
        return false;
    }
    bool ok = !m_inTransaction || m_db->CommitTransaction();
    m_inTransaction = false;
    fdo::DbPool::ReleaseConnection(m_db);
    m_db = nullptr;
    ok = ok && kvo::File::SyncFile(m_path);
    if (!ok) {
        m_log.error("Cannot write the model exchange file " + kvo::W2U(m_path));
        abort();
    }
    return ok;
}

bool QmxWriter::moveTo(const std::wstring& destination)
{
    if (std::rename(kvo::W2U(m_path).c_str(), kvo::W2U(destination).c_str()) != 0) {
        m_log.error("Cannot move the converted file to " + kvo::W2U(destination));
        kvo::File::Remove(m_path);
        return false;
    }
    // The rename changes the folder, not the file's content; without this sync a power loss could
    // bring the old entry back.
    if (!kvo::File::SyncFolder(kvo::File::DirName(destination))) {
        m_log.error("Cannot flush the folder of " + kvo::W2U(destination));
        return false;
    }
    return true;
}

// Can be called again after a failure: without a connection it only tries the removals. It would
// also delete a finished file that has not been moved yet, so it must not run between a successful
// finish and moveTo.
void QmxWriter::abort()
{
    if (m_db) {
        if (m_inTransaction) {
            m_db->RollbackTransaction();
        }
        fdo::DbPool::ReleaseConnection(m_db);
        m_db = nullptr;
    }
    m_inTransaction = false;
    // The empty suffix is the file itself; the others are the names SQLite gives its companion
    // files.
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm", L"-journal"}) {
        kvo::File::Remove(m_path + suffix);
    }
}

} // namespace fme
