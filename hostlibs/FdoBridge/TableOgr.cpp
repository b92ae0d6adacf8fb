/*
 * Reads an OGR layer as a table, testing filters row by row in ExprEval instead of handing them to
 * OGR. A read first passes through prepareRead, which settles the columns wanted and tells the
 * layer which fields to skip; ReadFeature then turns a feature into a Row by that same choice. The
 * aggregates and the sorted queries share one loop, forEach, while a query in ascending identity
 * order streams straight from an OgrCursor. The layer, its skipped fields and m_reading are shared
 * state under the source's read lock, which prepareRead takes and releases by itself. Writes are
 * refused.
 */
#include "FdoBridge/TableOgr.h"

#include "FdoBridge/DatabaseOgr.h"
#include "FdoBridge/ExprEval.h"
#include "FdoBridge/LogSources.h"
#include "FdoBridge/OgrCursor.h"
#include "FdoBridge/OgrSandbox.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QString>

#include <cpl_error.h>
#include <cpl_string.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace fdo {

namespace {

// Lets a feature handle be destroyed on every way out of a scope, since OGR gives the caller
// ownership of the features it fetches.
struct FeatureDeleter
{
    void operator()(OGRFeatureH f) const { OGR_F_Destroy(f); }
};
using Feature = std::unique_ptr<std::remove_pointer<OGRFeatureH>::type, FeatureDeleter>;

// A filter ready to run: null when there is none; invalid (logged) when it names columns the
// class lacks.
std::unique_ptr<ExprEval> evaluator(const Expression* filter, const TableDef& def)
{
    // A null result means that every row passes, so callers ask IsValid only of an evaluator that
    // exists.
    if (!filter || filter->NumOps() == 0) {
        return nullptr;
    }
    auto eval = std::make_unique<ExprEval>(*filter, def);
    return eval;
}

// The multi-geometry kind that holds every part of a geometry: points, lines or polygons (the
// triangles and patches of surfaces are polygons); wkbUnknown when it has parts of two kinds or
// a kind of none of them.
OGRwkbGeometryType partsKind(OGRGeometryH g)
{
    // Flattening drops the Z and M flags from the type code, so that a 3D point is handled by the
    // same case as a flat one.
    switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
    case wkbPoint:
    case wkbMultiPoint:
        return wkbMultiPoint;
    case wkbLineString:
    case wkbMultiLineString:
        return wkbMultiLineString;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbTriangle:
    case wkbPolyhedralSurface:
    case wkbTIN:
        return wkbMultiPolygon;
    // The members must agree after their own reduction: a polygon and a TIN both give
    // wkbMultiPolygon and so does the collection, while a point beside a line gives wkbUnknown.
    case wkbGeometryCollection: {
        OGRwkbGeometryType kind = wkbUnknown;
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
            OGRGeometryH member = OGR_G_GetGeometryRef(g, i);
            // An empty member has no part to add, so it must not decide the kind: an empty point
            // among lines still leaves a multi-line. With nothing but empty members the kind stays
            // wkbUnknown.
            if (OGR_G_IsEmpty(member)) {
                continue;
            }
            const OGRwkbGeometryType k = partsKind(member);
            if (k == wkbUnknown || (kind != wkbUnknown && k != kind)) {
                return wkbUnknown;
            }
            kind = k;
        }
        return kind;
    }
    default:
        return wkbUnknown;
    }
}

// Adds the simple parts of g (a point, line or polygon, or a geometry of such parts) to multi.
void addParts(OGRGeometryH g, OGRGeometryH multi)
{
    // Recurses through collections and surfaces down to the simple parts. Both ways of adding
    // leave g untouched, so the caller still owns it and may destroy it afterwards.
    switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
    case wkbPoint:
    case wkbLineString:
    case wkbPolygon:
        if (!OGR_G_IsEmpty(g)) {
            OGR_G_AddGeometry(multi, g);
        }
        return;
    case wkbTriangle:
        // The clone is needed because OGR_G_ForceToPolygon consumes its argument, and g belongs to
        // its parent. The polygon it returns is handed over to multi without another copy.
        OGR_G_AddGeometryDirectly(multi, OGR_G_ForceToPolygon(OGR_G_Clone(g)));
        return;
    default:
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
            addParts(OGR_G_GetGeometryRef(g, i), multi);
        }
    }
}

// Windows-1252's characters at 0x80..0x9F (0 where it has none); its other bytes are Latin-1's.
const wchar_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A text of bytes in Windows-1252, the code page of most files that name none; a byte it leaves
// undefined keeps its Latin-1 meaning, so that no byte is lost.
std::wstring fromCp1252(const char* text)
{
    std::wstring out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Byte 0x80 takes entry 0 and becomes 0x20AC; byte 0x81 finds a 0 in the table and stays
        // 0x81; byte 0xE9 lies outside the table and is its own Latin-1 code.
        const wchar_t high = *p >= 0x80 && *p < 0xA0 ? kCp1252High[*p - 0x80] : 0;
        out += high ? high : static_cast<wchar_t>(*p);
    }
    return out;
}

// The geometry as ISO WKB without curves or M values; empty when the export fails, which
// ReadFeature turns into a null. The variable linear holds whatever copy this function made and
// must destroy, while the geometry passed in stays the feature's.
std::vector<uint8_t> wkbOf(OGRGeometryH geometry)
{
    OGRGeometryH linear = nullptr;
    // FALSE asks for curve types even when they contain only straight segments, so that a curve
    // polygon of plain lines is converted as well.
    if (OGR_G_HasCurveGeometry(geometry, FALSE)) {
        linear = OGR_G_GetLinearGeometry(geometry, 0, nullptr);
        geometry = linear;
    }
    // Surfaces of patches (polyhedral surfaces, TINs), triangles and collections of one kind of
    // parts become the multi-geometry of their parts, which the model holds; a collection of
    // several kinds stays one, for the reader to refuse by its kind.
    const OGRwkbGeometryType flat = wkbFlatten(OGR_G_GetGeometryType(geometry));
    if (flat == wkbTriangle || flat == wkbPolyhedralSurface || flat == wkbTIN ||
        flat == wkbGeometryCollection) {
        const OGRwkbGeometryType kind = partsKind(geometry);
        if (kind != wkbUnknown) {
            OGRGeometryH multi = OGR_G_CreateGeometry(kind);
            // A new geometry starts out flat; it gets the source's Z dimension before the parts go
            // in.
            if (OGR_G_Is3D(geometry)) {
                OGR_G_Set3D(multi, TRUE);
            }
            addParts(geometry, multi);
            // The parts in multi are copies, so the linear form they came from can go now. From
            // here on linear names multi, which the end of the function destroys.
            if (linear) {
                OGR_G_DestroyGeometry(linear);
            }
            linear = multi;
            geometry = multi;
        }
    }
    // M values are dropped in place: where no copy was made above, this changes the feature's own
    // geometry.
    if (OGR_G_IsMeasured(geometry)) {
        OGR_G_SetMeasured(geometry, FALSE);
    }
    // The size is asked for only after the M values are gone, since they would count: a flat point
    // takes 1 + 4 + 2 * 8 = 21 bytes, one with Z 29.
    std::vector<uint8_t> bytes(static_cast<size_t>(OGR_G_WkbSize(geometry)));
    if (OGR_G_ExportToIsoWkb(geometry, wkbNDR, bytes.data()) != OGRERR_NONE) {
        bytes.clear();
    }
    if (linear) {
        OGR_G_DestroyGeometry(linear);
    }
    return bytes;
}

// Rows read in full and sorted, for queries ordered by a column.
class SortedCursor : public Cursor
{
public:
    explicit SortedCursor(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    // The pointer stays good for the cursor's life, as the vector is not changed after
    // construction.
    const Row* Next() override { return m_next < m_rows.size() ? &m_rows[m_next++] : nullptr; }

private:
    std::vector<Row> m_rows;
    size_t m_next = 0;
};

} // namespace

// Looks up each column's OGR field once, so that reading a feature needs no search by name.
// m_fields runs parallel to the definition's columns, and a column whose name the layer lacks gets
// -1 and reads as null.
TableOgr::TableOgr(DatabaseOgr* db, void* layer, const TableDef* def)
    : m_db(db), m_layer(layer), m_def(def), m_row(def)
{
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(static_cast<OGRLayerH>(layer));
    for (int i = 0; i < def->ColumnCount(); ++i) {
        const bool own = i == def->ID() || i == def->IndexOfGeom();
        const QByteArray name = QString::fromStdWString((*def)[i].Name()).toUtf8();
        m_fields.push_back(own ? -1 : OGR_FD_GetFieldIndex(defn, name.constData()));
    }
    m_textsUtf8 = OGR_L_TestCapability(static_cast<OGRLayerH>(layer), OLCStringsAsUTF8) != 0;
    // Gives m_selected and m_reading an entry per column; prepareRead and ReadFeature index them
    // without a size check.
    SelectColumns(nullptr, 0);
}

// The mutex is the database's, so the tables of one source wait for each other.
std::mutex& TableOgr::ReadLock() const
{
    return m_db->ReadLock();
}

OgrSandbox TableOgr::Sandbox() const
{
    return OgrSandbox(m_db->AllowsNetwork(), m_db->HttpUserPassword());
}

// Takes the lock because ReadFeature may be looking at m_reading on a cursor's thread. Indexes
// outside the definition are ignored.
void TableOgr::SelectColumns(const int* columns, int count)
{
    std::lock_guard<std::mutex> lock(ReadLock());
    m_selected.assign(static_cast<size_t>(m_def->ColumnCount()), columns == nullptr || count == 0);
    for (int i = 0; columns && i < count; ++i) {
        if (columns[i] >= 0 && columns[i] < m_def->ColumnCount()) {
            m_selected[static_cast<size_t>(columns[i])] = true;
        }
    }
    // The identity is read whatever the caller chose, so that each row can be told apart.
    if (m_def->ID() >= 0) {
        m_selected[static_cast<size_t>(m_def->ID())] = true;
    }
    m_reading = m_selected;
}

// Must be called without the read lock, since it locks the same non-recursive mutex. With only
// "name" selected and a filter on "area", the read covers the identity, "name" and "area", and the
// layer skips the rest.
void TableOgr::prepareRead(const ExprEval* filter, int extraColumn)
{
    std::lock_guard<std::mutex> lock(ReadLock());
    m_reading = m_selected;
    std::vector<int> needed;
    if (filter) {
        filter->AddColumns(needed);
    }
    // An extraColumn of -1 may go in as it is: the range check in the loop below drops it.
    needed.push_back(extraColumn);
    for (const int column : needed) {
        if (column >= 0 && column < m_def->ColumnCount()) {
            m_reading[static_cast<size_t>(column)] = true;
        }
    }
    auto* layer = static_cast<OGRLayerH>(m_layer);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    std::vector<std::string> ignored;
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        const int field = m_fields[static_cast<size_t>(i)];
        if (m_reading[static_cast<size_t>(i)]) {
            continue;
        }
        // OGR_GEOMETRY is the name by which OGR_L_SetIgnoredFields knows the geometry, which is
        // not an attribute field.
        if (i == m_def->IndexOfGeom()) {
            ignored.push_back("OGR_GEOMETRY");
        } else if (field >= 0) {
            ignored.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, field)));
        }
    }
    // The layer keeps its list between reads, so an unchanged one is not set again. m_ignored
    // starts empty, which matches a layer that skips nothing.
    if (ignored == m_ignored) {
        return;
    }
    m_ignored = std::move(ignored);
    // The pointers lead into the strings of m_ignored, so they are gathered only after the new
    // list has moved there. OGR expects a null pointer at the end.
    std::vector<const char*> names;
    for (const std::string& name : m_ignored) {
        names.push_back(name.c_str());
    }
    names.push_back(nullptr);
    // A driver that cannot skip fields reads them all; the row still holds only the read columns.
    OGR_L_SetIgnoredFields(layer, m_ignored.empty() ? nullptr : names.data());
}

// Expects that prepareRead has run for this read and that the caller holds the read lock.
// Everything is copied into the row, so the feature can be destroyed afterwards.
void TableOgr::ReadFeature(void* feature, Row& row) const
{
    auto* f = static_cast<OGRFeatureH>(feature);
    row.Invalidate();
    // Values are written in place: the row's text and blob room is reused from feature to feature.
    for (int i = 0; i < m_def->ColumnCount(); ++i) {
        Value* value = row.Slot(i);
        if (!m_reading[static_cast<size_t>(i)] || !value) {
            continue;
        }
        if (i == m_def->ID()) {
            value->SetInt(static_cast<int64_t>(OGR_F_GetFID(f)));
            continue;
        }
        if (i == m_def->IndexOfGeom()) {
            // The geometry belongs to the feature and is not destroyed here. A missing geometry,
            // an empty one and one that cannot be exported all become null.
            OGRGeometryH g = OGR_F_GetGeomFieldRef(f, 0);
            std::vector<uint8_t> wkb;
            if (g && !OGR_G_IsEmpty(g)) {
                wkb = wkbOf(g);
            }
            if (wkb.empty()) {
                value->SetNull();
            } else {
                value->SetBlob(std::move(wkb));
            }
            continue;
        }
        const int field = m_fields[static_cast<size_t>(i)];
        // Covers a column the layer does not have, a field never set and one set to null.
        if (field < 0 || !OGR_F_IsFieldSetAndNotNull(f, field)) {
            value->SetNull();
            continue;
        }
        switch (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(f, field))) {
        case OFTInteger:
        case OFTInteger64:
            value->SetInt(static_cast<int64_t>(OGR_F_GetFieldAsInteger64(f, field)));
            break;
        case OFTReal:
            value->SetReal(OGR_F_GetFieldAsDouble(f, field));
            break;
        case OFTBinary: {
            int size = 0;
            const GByte* bytes = OGR_F_GetFieldAsBinary(f, field, &size);
            value->SetBlob(std::vector<uint8_t>(bytes, bytes + size));
            break;
        }
        // Types without a case of their own, dates and lists among them, are kept in the text form
        // OGR gives them.
        default: {
            const char* text = OGR_F_GetFieldAsString(f, field);
            // A file that names no code page (a Shapefile without its .cpg) gives its bytes as
            // they are: read as UTF-8, every letter beyond ASCII would be lost.
            if (!m_textsUtf8 && !CPLIsUTF8(text, -1)) {
                // The warning comes once per table, not once per value. Texts that happen to be
                // valid UTF-8, plain ASCII included, do not get here even when the source names no
                // code page.
                if (!m_codePageNamed) {
                    m_codePageNamed = true;
                    KVO_LOG_WARN(logsrc::TableOgr, L"Texts of class " + m_def->Name() +
                                                       L" are not UTF-8 and the source names no code page "
                                                       L"that is read (a .cpg file beside a Shapefile): they "
                                                       L"are read as Windows-1252.");
                }
                value->SetString(fromCp1252(text));
            } else {
                value->SetUtf8(text, std::strlen(text));
            }
        }
        }
    }
}

// Runs a whole query and hands each passing row to visit, which copies what it wants to keep.
template <typename F> bool TableOgr::forEach(const Expression* filter, F visit, int extraColumn)
{
    auto eval = evaluator(filter, *m_def);
    if (eval && !eval->IsValid()) {
        KVO_LOG_ERROR(logsrc::TableOgr, L"Filter does not fit class " + m_def->Name());
        return false;
    }
    // The evaluator moves into the cursor on the next line, so its columns are collected first.
    prepareRead(eval.get(), extraColumn);
    OgrCursor cursor(this, std::move(eval));
    while (const Row* row = cursor.Next()) {
        visit(*row);
    }
    // Next returns null at the end and after an error alike; only the error text tells them apart.
    // On false, visit may already have seen some rows.
    return cursor.Error().empty();
}

std::unique_ptr<Cursor> TableOgr::OpenCursor(const Expression* filter, int orderColumn, bool ascending)
{
    auto eval = evaluator(filter, *m_def);
    if (eval && !eval->IsValid()) {
        KVO_LOG_ERROR(logsrc::TableOgr, L"Filter does not fit class " + m_def->Name());
        return nullptr;
    }
    // Only ascending identity order can stream. Descending identity order comes here as -1 and
    // false and takes the sorting path below.
    if (orderColumn < 0 && ascending) {
        // OGR reads in identity order.
        prepareRead(eval.get(), -1);
        return std::make_unique<OgrCursor>(this, std::move(eval));
    }
    if (orderColumn >= m_def->ColumnCount()) {
        return nullptr;
    }
    const int column = orderColumn < 0 ? m_def->ID() : orderColumn;
    // All passing rows are held in memory before the first one is given out. The sort column goes
    // along as extraColumn, so that it is read even when it was not selected.
    std::vector<Row> rows;
    if (!forEach(
            filter, [&](const Row& row) { rows.push_back(row); }, column)) {
        return nullptr;
    }
    // Equal keys keep the order in which they were read, in either direction: keys 5a, 3, 5b give
    // 3, 5a, 5b ascending and 5a, 5b, 3 descending.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int c = ExprEval::Compare(a.Get(column), b.Get(column));
        return ascending ? c < 0 : c > 0;
    });
    return std::make_unique<SortedCursor>(std::move(rows));
}

const Row* TableOgr::GetRow(int64_t id)
{
    // Has to come before the lock below, because prepareRead takes the same mutex.
    prepareRead(nullptr, -1);
    std::lock_guard<std::mutex> lock(ReadLock());
    OgrSandbox sandbox = Sandbox();
    // Declared after the lock and the sandbox, so that it is destroyed first, while both are still
    // in place.
    Feature f(OGR_L_GetFeature(static_cast<OGRLayerH>(m_layer), id));
    if (!f) {
        return nullptr;
    }
    ReadFeature(f.get(), m_row);
    return &m_row;
}

int64_t TableOgr::Count(const Expression* filter)
{
    if (!filter || filter->NumOps() == 0) {
        std::lock_guard<std::mutex> lock(ReadLock());
        OgrSandbox sandbox = Sandbox();
        // TRUE makes OGR count the features even where that means reading the layer; without it
        // the answer could be -1 for a number not known cheaply.
        return OGR_L_GetFeatureCount(static_cast<OGRLayerH>(m_layer), TRUE);
    }
    int64_t count = 0;
    // A filter that does not fit and a read that breaks off both give -1, not the rows counted so
    // far.
    return forEach(filter, [&](const Row&) { ++count; }) ? count : -1;
}

bool TableOgr::validColumn(int column) const
{
    if (column < 0 || column >= m_def->ColumnCount()) {
        KVO_LOG_ERROR(logsrc::TableOgr,
                      L"No column " + std::to_wstring(column) + L" in class " + m_def->Name());
        return false;
    }
    return true;
}

bool TableOgr::MinMax(int column, const Expression* filter, Value& min, Value& max)
{
    // Null stands for no value seen yet, so a column without values leaves both null and the call
    // still succeeds.
    min = Value::Null();
    max = Value::Null();
    if (!validColumn(column)) {
        return false;
    }
    return forEach(
        filter,
        [&](const Row& row) {
            const Value& v = row.Get(column);
            if (v.IsNull()) {
                return;
            }
            if (min.IsNull() || ExprEval::Compare(v, min) < 0) {
                min = v;
            }
            if (max.IsNull() || ExprEval::Compare(v, max) > 0) {
                max = v;
            }
        },
        column);
}

bool TableOgr::Distinct(int column, const Expression* filter, std::set<Value>& values)
{
    if (!validColumn(column)) {
        return false;
    }
    // Values join those already in the set. If the read breaks off, the ones found until then stay
    // there although the result is false.
    return forEach(
        filter,
        [&](const Row& row) {
            if (!row.Get(column).IsNull()) {
                values.insert(row.Get(column));
            }
        },
        column);
}

bool TableOgr::Statistics(int column, const Expression* filter, double& variance, double& mean)
{
    if (!validColumn(column)) {
        return false;
    }
    // Welford's running mean and variance: one pass, stable for large sums.
    int64_t n = 0;
    double m = 0, s = 0;
    const bool ok = forEach(
        filter,
        [&](const Row& row) {
            const Value& v = row.Get(column);
            if (v.IsNull()) {
                return;
            }
            const double x = v.AsReal();
            ++n;
            const double delta = x - m;
            m += delta / static_cast<double>(n);
            // Multiplies the distance from the old mean by that from the new one. For 2, 4, 6 the
            // mean goes 2, 3, 4 and s goes 0, 2, 8, so the variance is 8 / 3.
            s += delta * (x - m);
        },
        column);
    // The test for n also keeps the division below from dividing by zero.
    if (!ok || n == 0) {
        return false;
    }
    mean = m;
    variance = s / static_cast<double>(n);
    return true;
}

int64_t TableOgr::Insert(const Row&)
{
    KVO_LOG_ERROR(logsrc::TableOgr, L"Vector sources are read-only");
    return -1;
}

int64_t TableOgr::Update(const Expression*, const Row&)
{
    KVO_LOG_ERROR(logsrc::TableOgr, L"Vector sources are read-only");
    return -1;
}

int64_t TableOgr::Delete(const Expression*)
{
    KVO_LOG_ERROR(logsrc::TableOgr, L"Vector sources are read-only");
    return -1;
}

} // namespace fdo
