/*
 * Decides whether a feature stands in a given spatial relation to one fixed query geometry. The
 * constructor does the costly work once: it takes the query's box and, where a relation needs more
 * than boxes, parses and prepares the query in GEOS. Each test then goes from cheap to costly:
 * parse the feature, compare boxes, and only then ask GEOS under the lock.
 */
#include "FdoBridge/SpatialPredicate.h"

#include "FdoBridge/ExprBuilder.h"

#include <geos_c.h>

#include <mutex>

namespace fdo {

namespace {
// DE-9IM of "inside": the feature's interior and boundary both lie in the query's interior.
const char* const kInsidePattern = "TFF*FF***";

bool boxesOverlap(const ymr::BBox2d& a, const ymr::BBox2d& b)
{
    // Bounds are inclusive: boxes spanning 0 to 1 and 1 to 2 on an axis meet at 1.
    return !a.isEmpty() && !b.isEmpty() && a.min[0] <= b.max[0] && b.min[0] <= a.max[0] &&
           a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}
} // namespace

struct SpatialPredicate::Impl
{
    int op;
    ymr::BBox2d queryBox;
    // GEOS handles are not thread-safe: one context, guarded.
    mutable std::mutex lock;
    GEOSContextHandle_t ctx = nullptr;
    GEOSGeometry* query = nullptr;
    const GEOSPreparedGeometry* prepared = nullptr;
    GEOSWKBReader* reader = nullptr;

    ~Impl()
    {
        if (ctx) {
            // The prepared geometry refers to the query, so it goes first; the context goes last
            // because the other calls need it.
            if (prepared) {
                GEOSPreparedGeom_destroy_r(ctx, prepared);
            }
            if (query) {
                GEOSGeom_destroy_r(ctx, query);
            }
            if (reader) {
                GEOSWKBReader_destroy_r(ctx, reader);
            }
            GEOS_finish_r(ctx);
        }
    }
};

SpatialPredicate::SpatialPredicate(int op, const kvo::GeometryBuffer& query) : d(std::make_unique<Impl>())
{
    d->op = op;
    d->queryBox = query.GetBBox2d();
    // Boxes alone settle these cases, so ctx stays null and the destructor has nothing to free.
    if (op == ExprBuilder::EnvelopeIntersects || d->queryBox.isEmpty()) {
        return;
    }
    d->ctx = GEOS_init_r();
    d->reader = GEOSWKBReader_create_r(d->ctx);
    const std::vector<uint8_t> wkb = query.ToWkb();
    d->query = GEOSWKBReader_read_r(d->ctx, d->reader, wkb.data(), wkb.size());
    // An unreadable or invalid query leaves prepared null, which test answers with false.
    if (d->query && GEOSisValid_r(d->ctx, d->query) == 1) {
        d->prepared = GEOSPrepare_r(d->ctx, d->query);
    }
}

SpatialPredicate::~SpatialPredicate() = default;

bool SpatialPredicate::test(const uint8_t* wkb, size_t size) const
{
    if (d->queryBox.isEmpty() || !wkb) {
        return false;
    }
    const kvo::GeometryBufferPtr feature =
        kvo::GeometryBuffer::FromWkb(std::vector<uint8_t>(wkb, wkb + size));
    if (!feature || !boxesOverlap(feature->GetBBox2d(), d->queryBox)) {
        return false; // every relation here needs the boxes to meet
    }
    if (d->op == ExprBuilder::EnvelopeIntersects) {
        return true;
    }
    std::lock_guard<std::mutex> guard(d->lock);
    if (!d->prepared) {
        return false;
    }
    const std::vector<uint8_t> clean = feature->ToWkb();
    GEOSGeometry* g = GEOSWKBReader_read_r(d->ctx, d->reader, clean.data(), clean.size());
    if (!g) {
        return false;
    }
    char answer = 0;
    switch (d->op) {
    case ExprBuilder::Intersects:
        answer = GEOSPreparedIntersects_r(d->ctx, d->prepared, g);
        break;
    case ExprBuilder::Within: // the feature lies in the query: the query covers it
        // Covers also accepts a feature lying wholly on the query's boundary, which GEOS
        // "contains" would reject.
        answer = GEOSPreparedCovers_r(d->ctx, d->prepared, g);
        break;
    case ExprBuilder::Contains: // the feature holds the query
        answer = GEOSCovers_r(d->ctx, g, d->query);
        break;
    case ExprBuilder::Inside:
        answer = GEOSRelatePattern_r(d->ctx, g, d->query, kInsidePattern);
        break;
    default:
        answer = 0;
        break;
    }
    GEOSGeom_destroy_r(d->ctx, g);
    // GEOS returns 2 when a predicate fails, and that counts as no match.
    return answer == 1;
}

} // namespace fdo
