#include "core_api/Import/Vector/BaseFdoDataImporter.h"

#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/LogSources.h"

#include "FdoBridge/DbHandle.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/ClassType.h"
#include "YMR_Data/Database.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

namespace kvo::api {

namespace {
using GType = kvo::GeometryBuffer::Type;

// Twice the signed plan area of a ring of n points (positive: counter-clockwise); xy(i, x, y)
// gives point i. One sum for parsed rings and WKB bytes, so that both turn the same rings.
template <typename XY> double ringArea(size_t n, XY xy)
{
    double a = 0.0;
    for (size_t i = 0; n > 2 && i < n; ++i) {
        double px = 0, py = 0, qx = 0, qy = 0;
        xy(i, px, py);
        xy((i + 1) % n, qx, qy);
        a += px * qy - qx * py;
    }
    return a;
}

double signedArea(const std::vector<kvo::GeometryBuffer::Point>& ring)
{
    return ringArea(ring.size(), [&ring](size_t i, double& x, double& y) {
        x = ring[i].x;
        y = ring[i].y;
    });
}

// ---- 2D little-endian WKB polygons, read where they lie (the host's numbers are WKB's here).

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr size_t kPointBytes = 16; // x and y

uint32_t u32At(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

double f64At(const uint8_t* p)
{
    double v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

// Walks the rings of a 2D little-endian WKB polygon (type 3) or multi-polygon (type 6 of
// polygons): ring(offset of the ring's point count, whether it is the outer ring of its polygon)
// for each, in order. False, at the first that does not fit, for any other bytes: other byte
// orders and types, extended or dimension codes, a polygon without rings, a ring without
// points, a count past the end or bytes after it; also when ring says false.
template <typename Ring> bool walkPolygonWkb(const std::vector<uint8_t>& w, Ring ring)
{
    size_t pos = 0;
    const auto polygon = [&w, &pos, &ring]() {
        if (w.size() - pos < 9 || w[pos] != 1 || u32At(&w[pos + 1]) != 3) {
            return false;
        }
        const uint32_t rings = u32At(&w[pos + 5]);
        pos += 9;
        if (rings == 0) {
            return false;
        }
        for (uint32_t r = 0; r < rings; ++r) {
            if (w.size() - pos < 4) {
                return false;
            }
            const uint32_t n = u32At(&w[pos]);
            if (n == 0 || n > (w.size() - pos - 4) / kPointBytes || !ring(pos, r == 0)) {
                return false;
            }
            pos += 4 + static_cast<size_t>(n) * kPointBytes;
        }
        return true;
    };
    if (!kLittleEndianHost || w.size() < 9 || w[0] != 1) {
        return false;
    }
    const uint32_t type = u32At(&w[1]);
    if (type == 3) {
        if (!polygon()) {
            return false;
        }
    } else if (type == 6) {
        const uint32_t members = u32At(&w[5]);
        pos = 9;
        if (members == 0) {
            return false;
        }
        for (uint32_t m = 0; m < members; ++m) {
            if (!polygon()) {
                return false;
            }
        }
    } else {
        return false;
    }
    return pos == w.size();
}

bool closed(const std::vector<kvo::GeometryBuffer::Point>& line)
{
    return line.size() >= 4 && line.front().x == line.back().x && line.front().y == line.back().y &&
           line.front().z == line.back().z;
}

// Rebuilds a geometry part by part (GeometryBuffer has no in-place point access).
template <typename F> void rebuild(kvo::GeometryBuffer& g, GType type, bool is3d, F change)
{
    kvo::GeometryBuffer out;
    out.setType(type, is3d);
    for (size_t i = 0; i < g.parts().size(); ++i) {
        std::vector<kvo::GeometryBuffer::Point> points = g.parts()[i];
        int group = i < g.partGroups().size() ? g.partGroups()[i] : 0;
        change(i, points, group);
        out.addPart(std::move(points), group);
    }
    g = std::move(out);
}

// Narrows the columns that a table's queries read for as long as it lives.
class ColumnSelection
{
public:
    ColumnSelection(fdo::Table& table, const std::vector<int>* columns) : m_table(table), m_narrowed(columns)
    {
        if (columns) {
            table.SelectColumns(columns->data(), static_cast<int>(columns->size()));
        }
    }
    ~ColumnSelection()
    {
        if (m_narrowed) {
            m_table.SelectColumns(nullptr, 0);
        }
    }
    ColumnSelection(const ColumnSelection&) = delete;
    ColumnSelection& operator=(const ColumnSelection&) = delete;

private:
    fdo::Table& m_table;
    bool m_narrowed;
};

bool hasPoints(const kvo::GeometryBuffer& g)
{
    for (const auto& part : g.parts()) {
        if (!part.empty()) {
            return true;
        }
    }
    return false;
}

// How a message names the kind of a geometry that is not an area.
std::wstring kindOf(const kvo::GeometryBuffer& g)
{
    switch (g.type()) {
    case kvo::GeometryBuffer::Type::Point:
    case kvo::GeometryBuffer::Type::MultiPoint:
        return L"point feature(s)";
    case kvo::GeometryBuffer::Type::LineString:
    case kvo::GeometryBuffer::Type::MultiLineString:
        return L"line feature(s)";
    default:
        return L"feature(s) of another kind of geometry";
    }
}

kvo::GeometryBuffer::Point firstPoint(const kvo::GeometryBuffer& g)
{
    for (const auto& part : g.parts()) {
        if (!part.empty()) {
            return part.front();
        }
    }
    return {};
}
} // namespace

BaseFdoDataImporter::BaseFdoDataImporter(const FdoDataImportConfig* config_)
    : DataImporter(config_), fdoConfig(config_)
{
    if (fdoConfig->zHandling == 2 && !fdoConfig->sourceGeometryZFdoExpression.empty()) {
        fdo::Expression z;
        const fdo::TableDef* table = fdoConfig->srcTable();
        if (z.FromString(fdoConfig->sourceGeometryZFdoExpression, table) && z.IsWellFormed()) {
            zEval = std::make_unique<fdo::ExprEval>(z, *table);
        } else {
            KVO_LOG_ERROR(logsrc::BaseFdoDataImporter, L"Failed to parse GeometryZ expression: '" +
                                                           fdoConfig->sourceGeometryZFdoExpression +
                                                           L"'. No Z manipulation will be done.");
        }
    }
}

BaseFdoDataImporter::~BaseFdoDataImporter() = default;

bool BaseFdoDataImporter::srcFilter(fdo::Expression& filter) const
{
    filter.Reset();
    if (fdoConfig->sourceFdoFilterExpression.empty()) {
        return true;
    }
    // A filter that does not parse must not widen into "every row".
    std::wstring message;
    kvo::StoreIntoStdWString into(message);
    if (!filter.FromString(fdoConfig->sourceFdoFilterExpression, fdoConfig->srcTable(), &into)) {
        KVO_LOG_ERROR(logsrc::BaseFdoDataImporter, L"The source filter does not parse: " + message);
        return false;
    }
    return true;
}

ymr::BBox3d BaseFdoDataImporter::srcExtent() const
{
    ymr::BBox3d box;
    fdo::DbHandle db = fdoConfig->srcDb();
    if (!db) {
        return box;
    }
    fdo::Table* table =
        db->GetTable(FdoDataImportConfig::FindClass(db->Schema(), fdoConfig->sourceFdoFeatureClassName));
    fdo::Expression filter;
    if (!table || !srcFilter(filter) || table->Def().IndexOfGeom() < 0) {
        return box;
    }
    const int geom = table->Def().IndexOfGeom();
    if (!table->Query(&filter)) {
        return box;
    }
    while (const fdo::Row* row = table->Next()) {
        const fdo::Value& v = row->Get(geom);
        if (v.kind() != fdo::Value::Kind::Blob || v.Blob().empty()) {
            continue;
        }
        if (const auto g = kvo::GeometryBuffer::FromWkb(v.Blob())) {
            if (hasPoints(*g)) {
                box.add(g->GetBBox3d());
            }
        }
    }
    const std::wstring readError = table->QueryError();
    table->EndQuery();
    if (!readError.empty()) {
        // An extent of part of the source would place it wrongly.
        KVO_LOG_ERROR(logsrc::BaseFdoDataImporter, L"The extent of " + fdoConfig->sourceFdoFeatureClassName +
                                                       L" cannot be read: " + readError);
        return ymr::BBox3d();
    }
    return box;
}

void BaseFdoDataImporter::To3D(kvo::GeometryBuffer& g, double z)
{
    rebuild(g, g.type(), true, [z](size_t, auto& points, int) {
        for (auto& p : points) {
            p.z = z;
        }
    });
}

void BaseFdoDataImporter::To2D(kvo::GeometryBuffer& g)
{
    rebuild(g, g.type(), false, [](size_t, auto& points, int) {
        for (auto& p : points) {
            p.z = 0.0;
        }
    });
}

void BaseFdoDataImporter::ClosedLinesToPolygons(kvo::GeometryBuffer& g)
{
    if (g.type() != GType::LineString && g.type() != GType::MultiLineString) {
        return;
    }
    for (const auto& part : g.parts()) {
        if (!closed(part)) {
            return;
        }
    }
    const size_t n = g.parts().size();
    if (n == 0) {
        return;
    }
    // Each closed line is one polygon of its own.
    rebuild(g, n == 1 ? GType::Polygon : GType::MultiPolygon, g.is3d(),
            [n](size_t i, auto&, int& group) { group = n == 1 ? 0 : static_cast<int>(i); });
}

void BaseFdoDataImporter::OrientPolygons(kvo::GeometryBuffer& g)
{
    if (!g.isPolygonal()) {
        return;
    }
    // In place: most rings keep their points, and the others only change their order.
    int lastGroup = -1;
    for (size_t i = 0; i < g.parts().size(); ++i) {
        const int group = i < g.partGroups().size() ? g.partGroups()[i] : 0;
        const bool outer = i == 0 || group != lastGroup;
        lastGroup = group;
        const double a = signedArea(g.parts()[i]);
        if ((outer && a < 0.0) || (!outer && a > 0.0)) {
            g.ReversePart(i);
        }
    }
}

bool BaseFdoDataImporter::OrientPolygonWkb(std::vector<uint8_t>& wkb, ymr::BBox2d& box)
{
    // Read whole first: the bytes change only when all of them fit.
    const auto finite = [&wkb](size_t at, bool) {
        const uint32_t n = u32At(&wkb[at]);
        const uint8_t* p = &wkb[at + 4];
        for (size_t k = 0; k < 2 * static_cast<size_t>(n); ++k) {
            if (!std::isfinite(f64At(p + 8 * k))) {
                return false;
            }
        }
        return true;
    };
    if (!walkPolygonWkb(wkb, finite)) {
        return false;
    }
    // The box of the oriented points in their order, as GetBBox2d takes it.
    ymr::BBox2d found;
    const auto orient = [&wkb, &found](size_t at, bool outer) {
        const size_t n = u32At(&wkb[at]);
        uint8_t* p = &wkb[at + 4];
        const double a = ringArea(n, [p](size_t i, double& x, double& y) {
            x = f64At(p + i * kPointBytes);
            y = f64At(p + i * kPointBytes + 8);
        });
        if ((outer && a < 0.0) || (!outer && a > 0.0)) {
            for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
                std::swap_ranges(p + i * kPointBytes, p + (i + 1) * kPointBytes, p + j * kPointBytes);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            found.add(ymr::Vec<2, double>{{f64At(p + i * kPointBytes), f64At(p + i * kPointBytes + 8)}});
        }
        return true;
    };
    walkPolygonWkb(wkb, orient);
    box = found;
    return true;
}

bool BaseFdoDataImporter::processPolygonWkb(const fdo::Row* row, const std::vector<uint8_t>& wkb,
                                            const ymr::BBox2d&)
{
    const auto geometry = kvo::GeometryBuffer::FromWkb(wkb);
    return geometry && processRow(row, geometry.get());
}

void BaseFdoDataImporter::getGeometry(const fdo::Row* row, kvo::GeometryBuffer& geometry,
                                      const wchar_t* column) const
{
    geometry = kvo::GeometryBuffer();
    const fdo::TableDef* def = row ? row->Def() : nullptr;
    if (!def) {
        return;
    }
    const int index = column ? def->IndexOf(column) : def->IndexOfGeom();
    const fdo::Value& v = row->Get(index);
    if (v.kind() != fdo::Value::Kind::Blob || v.Blob().empty()) {
        return;
    }
    const auto parsed = kvo::GeometryBuffer::FromWkb(v.Blob());
    if (!parsed) {
        // A shape that is there but cannot be read is a broken source, not a row without shape.
        // The reader gives a collection only when its parts are of several kinds.
        std::wstring why;
        switch (kvo::GeometryBuffer::FaultOfWkb(v.Blob())) {
        case kvo::GeometryBuffer::WkbFault::Collection:
            why = L": its geometry is a collection of parts of several kinds (points, lines, polygons), "
                  L"which no object of the model holds; split it by kind or leave it out with a filter.";
            break;
        case kvo::GeometryBuffer::WkbFault::OtherType:
            why = L": its geometry is of a kind (curves, surfaces, triangles) that no object of the model "
                  L"holds; convert it to lines or polygons, or leave it out with a filter.";
            break;
        default:
            why = L": its geometry cannot be read.";
            break;
        }
        fail(L"Feature " + std::to_wstring(row->ID()) + L" of " + fdoConfig->sourceFdoFeatureClassName + why);
        return;
    }
    geometry = std::move(*parsed);
    if (fdoConfig->zHandling == 1) {
        To2D(geometry);
    } else if (zEval) {
        fdo::Value z;
        if (zEval->Eval(*row, z) && !z.IsEmpty()) {
            To3D(geometry, z.AsReal());
        } else {
            KVO_LOG_ERROR(logsrc::BaseFdoDataImporter, L"Failed to evaluate Z expression.");
        }
    }
    // The first point as read, for the message (the transformation moves points in place).
    const kvo::GeometryBuffer::Point first = firstPoint(geometry);
    if (!geoTransform(geometry)) {
        fail(L"Feature " + std::to_wstring(row->ID()) + L" of " + fdoConfig->sourceFdoFeatureClassName +
             L": its geometry does not transform into the model's coordinate system" + axisOrderHint(first) +
             L".");
        geometry = kvo::GeometryBuffer();
        return;
    }
    if (!hasPoints(geometry)) {
        return;
    }
    if (fdoConfig->closedLinesToPolygons) {
        ClosedLinesToPolygons(geometry);
    }
    OrientPolygons(geometry);
}

std::wstring BaseFdoDataImporter::axisOrderHint(const kvo::GeometryBuffer::Point& p) const
{
    const auto cs = config->srcCS();
    if (!cs || !cs->IsGeographic()) {
        return {};
    }
    // Latitude and longitude swapped is the common cause: say how the numbers were read.
    const auto text = [](double v) {
        std::wostringstream out;
        out.precision(10);
        out << v;
        return out.str();
    };
    return L": its point (" + text(p.x) + L", " + text(p.y) +
           L") is read as longitude first, then latitude, in " + cs->GetCode() +
           L"; a file that gives latitude first must name its system in the form that says so " +
           L"(\"urn:ogc:def:crs:EPSG::4326\" or \"http://www.opengis.net/def/crs/EPSG/0/4326\")";
}

bool BaseFdoDataImporter::sourceColumns(std::vector<int>&) const
{
    return false;
}

bool BaseFdoDataImporter::impl()
{
    fdo::DbHandle db = fdoConfig->srcDb();
    fdo::Table* table =
        db ? db->GetTable(FdoDataImportConfig::FindClass(db->Schema(), fdoConfig->sourceFdoFeatureClassName))
           : nullptr;
    if (!table) {
        KVO_LOG_ERROR(logsrc::BaseFdoDataImporter, L"Failed to access source data.");
        return false;
    }
    fdo::Expression filter;
    if (!srcFilter(filter)) {
        return false;
    }
    // Wall time, as the host shows it; std::clock would give processor time here.
    const auto start = std::chrono::steady_clock::now();
    const int64_t total = table->Count(nullptr);
    kvo::Progress progress(L"Importing feature data...", 0, 2, true);
    // Fields that no one reads are not parsed: most of the cost of reading a wide source.
    std::vector<int> columns;
    const bool narrow = sourceColumns(columns);
    if (narrow) {
        columns.push_back(table->Def().IndexOfGeom());
        columns.push_back(table->Def().ID());
        if (zEval) {
            zEval->AddColumns(columns);
        }
    }
    ColumnSelection selection(*table, narrow ? &columns : nullptr);
    if (!table->Query(&filter)) {
        KVO_LOG_ERROR(logsrc::BaseFdoDataImporter, L"Failed to access source data.");
        return false;
    }
    kvo::GeometryBuffer buffer;
    int lastPercent = -1;
    int64_t i = 0, withoutGeometry = 0;
    // An area class draws polygons only: points and lines of a mixed source are still written
    // (nothing of the source is lost) but counted by kind and named in the import's notes, since
    // the model will not draw them.
    const kvo::ClassType targetType =
        config->database->GetClassType(config->database->GetClassID(config->targetClassName));
    const bool areasOnly = targetType == kvo::ClassType::Water || targetType == kvo::ClassType::Coverage ||
                           targetType == kvo::ClassType::Building;
    std::map<std::wstring, int64_t> notAreas;
    // A polygon whose points stay as they are (no heights set, no change of system) is oriented
    // in its WKB bytes and handed on as them, without a parse and an encoding; any other
    // geometry, and bytes that OrientPolygonWkb does not take, go the general way below.
    const bool polygonWkb = takesPolygonWkb() && !zEval && !heightsFixed && (!tf || tf->isIdentity());
    const int geometryColumn = table->Def().IndexOfGeom();
    std::vector<uint8_t> wkb;
    ymr::BBox2d wkbBox;
    while (const fdo::Row* row = table->Next()) {
        const int percent = total > 0 ? static_cast<int>(i * 100 / total) : 0;
        if (percent != lastPercent) {
            progress.updateValue(percent);
            lastPercent = percent;
        }
        if (progress.isCancelRequested()) {
            markCancelled();
            break;
        }
        if (polygonWkb && row->Def() == &table->Def()) {
            const fdo::Value& v = row->Get(geometryColumn);
            if (v.kind() == fdo::Value::Kind::Blob) {
                wkb.assign(v.Blob().begin(), v.Blob().end());
                if (OrientPolygonWkb(wkb, wkbBox)) {
                    if (!processPolygonWkb(row, wkb, wkbBox) || failed()) {
                        break;
                    }
                    ++i;
                    continue;
                }
            }
        }
        getGeometry(row, buffer, nullptr);
        if (failed()) {
            break;
        }
        if (!hasPoints(buffer)) {
            KVO_LOG_INFO(logsrc::BaseFdoDataImporter, L"No source geometry found: #" +
                                                          std::to_wstring(i + 1) + L" / " +
                                                          std::to_wstring(total));
            ++withoutGeometry;
        } else {
            if (areasOnly && !buffer.isPolygonal()) {
                ++notAreas[kindOf(buffer)];
            }
            if (!processRow(row, &buffer) || failed()) {
                break;
            }
        }
        ++i;
    }
    // Rows that end early because the source broke must not pass for the whole source: the run
    // would take the rows it did not read for deleted ones.
    const std::wstring readError = table->QueryError();
    table->EndQuery();
    if (!readError.empty()) {
        fail(L"Reading " + fdoConfig->sourceFdoFeatureClassName + L" failed after " + std::to_wstring(i) +
             L" rows: " + readError);
        return false;
    }
    if (withoutGeometry > 0 && !failed()) {
        // Not objects, so not skipped: an earlier object of such a row goes as its shape went.
        noteChange(std::to_wstring(withoutGeometry) + L" of the " + std::to_wstring(i) + L" rows of " +
                   fdoConfig->sourceFdoFeatureClassName +
                   L" have no geometry (none, or an empty one) and were not imported: the model takes only "
                   L"objects with a geometry.");
    }
    for (const auto& [kind, count] : notAreas) {
        if (failed()) {
            break;
        }
        noteChange(std::to_wstring(count) + L" " + kind + L" of " + fdoConfig->sourceFdoFeatureClassName +
                   L" went into the class " + config->targetClassName +
                   L", which draws areas (polygons) only: they are stored but not drawn. Import them into a "
                   L"class of points or lines, or leave them out with a filter.");
    }
    const std::chrono::duration<double> used = std::chrono::steady_clock::now() - start;
    // For the developer's log, not the user's console.
    KVO_LOG_DEBUG(logsrc::BaseFdoDataImporter, L"Time used for the import of " +
                                                   fdoConfig->sourceFdoFeatureClassName + L": " +
                                                   std::to_wstring(used.count()) + L" s");
    return true;
}

} // namespace kvo::api
