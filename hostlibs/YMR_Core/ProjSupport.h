#pragma once
// Small owners of PROJ objects shared by the coordinate system and transform classes. PROJ
// contexts are not thread-safe: every owner of a context uses it under its own lock.

#include <proj.h>

#include <memory>
#include <string>

namespace kvo::proj {

// Keeps a few contexts for the next owner instead of destroying them: a new context opens
// PROJ's database again and builds again every system it had built.
struct ContextDeleter
{
    void operator()(PJ_CONTEXT* c) const;
};
struct ObjectDeleter
{
    void operator()(PJ* p) const { proj_destroy(p); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using ObjectPtr = std::unique_ptr<PJ, ObjectDeleter>;

// A context that logs nothing (failures are reported by return values), for one owner at a
// time: a kept one when there is one, else a new one.
ContextPtr newContext();
// A CRS from "EPSG:n" or WKT text; empty when PROJ does not read it as a CRS.
ObjectPtr createCrs(PJ_CONTEXT* ctx, const std::string& definition);
// A transformation between two CRS definitions with the axis order normalised to
// easting/longitude first; empty when PROJ finds none.
ObjectPtr createTransform(PJ_CONTEXT* ctx, const std::string& from, const std::string& to);
// Transforms a box in place by sampling its edges; false (box unchanged) on failure.
bool transformBounds(PJ_CONTEXT* ctx, PJ* transform, double& minX, double& minY, double& maxX, double& maxY);

} // namespace kvo::proj
