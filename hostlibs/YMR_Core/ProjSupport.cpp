/*
 * Makes PROJ contexts, systems and transformations, and reuses contexts through one list shared by
 * the whole process. newContext takes a context from that list or creates one, and ContextDeleter
 * puts it back when its owner ends. createTransform builds both systems with createCrs and
 * combines them into an operation that transformBounds can apply to a box.
 */
#include "YMR_Core/ProjSupport.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace kvo::proj {

namespace {
// A context given back while eight are waiting is destroyed.
const size_t kKeptContexts = 8;

struct KeptContexts
{
    std::mutex mutex;
    // Idle contexts, owned by the list until newContext hands them out again, the last one
    // returned first.
    std::vector<PJ_CONTEXT*> free;
};

// Never destroyed: owners may end after the process's static objects.
KeptContexts& keptContexts()
{
    static KeptContexts* kept = new KeptContexts;
    return *kept;
}
} // namespace

void ContextDeleter::operator()(PJ_CONTEXT* c) const
{
    if (!c) {
        return;
    }
    KeptContexts& kept = keptContexts();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.free.size() < kKeptContexts) {
            kept.free.push_back(c);
            return;
        }
    }
    proj_context_destroy(c);
}

ContextPtr newContext()
{
    KeptContexts& kept = keptContexts();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (!kept.free.empty()) {
            ContextPtr ctx(kept.free.back());
            kept.free.pop_back();
            return ctx;
        }
    }
    ContextPtr ctx(proj_context_create());
    if (ctx) {
        proj_log_level(ctx.get(), PJ_LOG_NONE);
    }
    return ctx;
}

ObjectPtr createCrs(PJ_CONTEXT* ctx, const std::string& definition)
{
    ObjectPtr obj;
    // A bracket marks WKT; a code such as "EPSG:27700" has none.
    if (definition.find('[') != std::string::npos) {
        const char* const options[] = {"STRICT=NO", nullptr};
        obj.reset(proj_create_from_wkt(ctx, definition.c_str(), options, nullptr, nullptr));
    } else {
        obj.reset(proj_create(ctx, definition.c_str()));
    }
    // PROJ also reads ellipsoids and operations from such text, so anything that is no CRS is
    // dropped.
    if (obj && !proj_is_crs(obj.get())) {
        obj.reset();
    }
    return obj;
}

ObjectPtr createTransform(PJ_CONTEXT* ctx, const std::string& from, const std::string& to)
{
    ObjectPtr src = createCrs(ctx, from);
    ObjectPtr dst = createCrs(ctx, to);
    if (!src || !dst) {
        return {};
    }
    ObjectPtr op(proj_create_crs_to_crs_from_pj(ctx, src.get(), dst.get(), nullptr, nullptr));
    if (!op) {
        return {};
    }
    return ObjectPtr(proj_normalize_for_visualization(ctx, op.get()));
}

bool transformBounds(PJ_CONTEXT* ctx, PJ* transform, double& minX, double& minY, double& maxX, double& maxY)
{
    // 21 points per edge is PROJ's recommendation; it catches the bulge of projected edges.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!proj_trans_bounds(ctx, transform, PJ_FWD, minX, minY, maxX, maxY, &x0, &y0, &x1, &y1, 21)) {
        // The error stays on the transform object and would make a later point look failed.
        proj_errno_reset(transform);
        return false;
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return false;
    }
    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
    return true;
}

} // namespace kvo::proj
