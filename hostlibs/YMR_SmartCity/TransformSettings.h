#pragma once
// How the generator moves model database coordinates into its target (tiling) system. For a
// flat world the target is a projected system and heights stay as they are.

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/SRSTransform.h"

namespace kvo {

class GeometryBuffer;

struct TransformSettings
{
    SRSCoordSysPtr dbCS;
    SRSCoordSysPtr targetCS;
    // Database to target; empty when the two systems are the same (or none transforms).
    SRSTransformPtr db2tiling;

    // Sets both systems and the transformation between them (none when they are the same).
    void initForFlatWorld(const SRSCoordSysPtr& db, const SRSCoordSysPtr& target);
    // Moves a geometry (or a point) into the target system; false when a point did not transform.
    bool toTarget(GeometryBuffer& geometry) const;
    bool toTarget(double& x, double& y, double& z) const;
};

} // namespace kvo
