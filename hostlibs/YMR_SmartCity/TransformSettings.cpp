/*
 * Moves points and whole geometries from the database system to the target one; without a
 * db2tiling both overloads leave coordinates untouched and report success.
 */
#include "YMR_SmartCity/TransformSettings.h"

#include "YMR_Core/GeometryBuffer.h"

namespace kvo {

void TransformSettings::initForFlatWorld(const SRSCoordSysPtr& db, const SRSCoordSysPtr& target)
{
    dbCS = db;
    targetCS = target;
    // Drops the transform of an earlier call, which would otherwise survive when the systems are
    // now the same.
    db2tiling.reset();
    if (db && target && !db->IsSame(*target)) {
        db2tiling = SRSTransform::Create(db, target);
    }
}

bool TransformSettings::toTarget(double& x, double& y, double& z) const
{
    return !db2tiling || db2tiling->Transform(x, y, z);
}

bool TransformSettings::toTarget(GeometryBuffer& geometry) const
{
    if (!db2tiling) {
        return true;
    }
    GeometryBuffer moved;
    moved.setType(geometry.type(), geometry.is3d());
    bool all = true;
    const auto& groups = geometry.partGroups();
    for (size_t i = 0; i < geometry.parts().size(); ++i) {
        std::vector<GeometryBuffer::Point> part = geometry.parts()[i];
        for (auto& p : part) {
            // Transform stands left of && so that the points after a failed one are still moved.
            all = db2tiling->Transform(p.x, p.y, p.z) && all;
        }
        moved.addPart(std::move(part), i < groups.size() ? groups[i] : 0);
    }
    geometry = std::move(moved);
    return all;
}

} // namespace kvo
