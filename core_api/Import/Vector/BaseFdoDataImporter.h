#pragma once
// The row loop of an FDO import: reads the rows of the configuration's source class that pass
// its filter, gives each row its geometry (read, with the configured height handling, carried
// into the target coordinates, closed lines made polygons when asked, polygons oriented) and
// hands row and geometry to the subclass (processRow). Also gives the extent of the source.
//
// Failures: a source or class that cannot be reached, or a filter that does not parse, make
// impl false with an ERROR line; a row without geometry is reported (INFO) and skipped. A
// cancel by the user stops the loop and marks the run cancelled (the run then changes nothing).
//
// Importers live in shared pointers made for their concrete class and are not copied. The
// configuration must outlive the importer.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImporter.h"

#include "FdoBridge/ExprEval.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "YMR_Core/GeometryBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kvo::api {

struct FdoDataImportConfig;

class YMR_COREAPI_EXPORT BaseFdoDataImporter : public DataImporter
{
public:
    explicit BaseFdoDataImporter(const FdoDataImportConfig* config);
    BaseFdoDataImporter(const BaseFdoDataImporter&) = delete;
    BaseFdoDataImporter& operator=(const BaseFdoDataImporter&) = delete;
    virtual ~BaseFdoDataImporter();

    // The 3D extent of the rows that pass the filter, in source coordinates (no height
    // handling, no transformation); the empty box when the source cannot be read.
    ymr::BBox3d srcExtent() const override;

    // Geometry helpers of the loop (public for their tests).
    // Every point gets height z (the geometry becomes 3D).
    static void To3D(kvo::GeometryBuffer& geometry, double z);
    // The geometry becomes 2D (heights 0).
    static void To2D(kvo::GeometryBuffer& geometry);
    // A line or multi line whose lines are all closed becomes a polygon (one line) or a multi
    // polygon (more); anything else is left as it is.
    static void ClosedLinesToPolygons(kvo::GeometryBuffer& geometry);
    // Outer rings counter-clockwise, holes clockwise (in plan).
    static void OrientPolygons(kvo::GeometryBuffer& geometry);
    // The bytes of a 2D little-endian WKB polygon or multi-polygon, every polygon with a ring and
    // every ring with finite points, oriented in place as OrientPolygons orients the geometry
    // they hold, and the plan box of their points: the bytes are then those that ToWkb gives of
    // the oriented geometry. False, the bytes untouched, for any other bytes (3D or measured,
    // big-endian, extended codes, other types, counts that do not fit), which take the general
    // way of a parse.
    static bool OrientPolygonWkb(std::vector<uint8_t>& wkb, ymr::BBox2d& box);

protected:
    // The source filter; false (logged) when the configured text does not parse.
    bool srcFilter(fdo::Expression& filter) const;
    // The geometry of one row (column null: the class's geometry column), in target
    // coordinates; empty when the row has none.
    void getGeometry(const fdo::Row* row, kvo::GeometryBuffer& geometry, const wchar_t* column) const;
    // The row loop; false when the source cannot be read.
    bool impl() override;
    // One row with its geometry (never empty); false stops the loop.
    virtual bool processRow(const fdo::Row* row, const kvo::GeometryBuffer* geometry) = 0;
    // True when the subclass takes a row whose polygon needs no change but its orientation as the
    // oriented WKB bytes (processPolygonWkb) instead of a parsed geometry; false, the default.
    virtual bool takesPolygonWkb() const { return false; }
    // One row with the WKB of its polygon, oriented (OrientPolygonWkb), and the polygon's plan box;
    // called only when takesPolygonWkb. False stops the loop.
    virtual bool processPolygonWkb(const fdo::Row* row, const std::vector<uint8_t>& wkb,
                                   const ymr::BBox2d& box);
    // Adds the source columns that processRow reads to columns (the geometry, the identity and
    // the columns of the filter and the Z expression are read anyway); false, the default, when
    // it may read any column. The loop reads only these columns.
    virtual bool sourceColumns(std::vector<int>& columns) const;
    // For a source in a geographic system, how a point that did not transform was read
    // (longitude first) and how a file names latitude first; empty otherwise.
    std::wstring axisOrderHint(const kvo::GeometryBuffer::Point& point) const;

    std::unique_ptr<fdo::ExprEval> zEval; // the Z expression's evaluator, when there is one
    const FdoDataImportConfig* fdoConfig;
};

} // namespace kvo::api
