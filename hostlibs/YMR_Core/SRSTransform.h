#pragma once
// A transformation between two coordinate systems. Geographic coordinates are always given
// and returned as longitude, latitude (degrees), whatever axis order the system declares.
// Two arbitrary "XY-*" systems transform by their unit ratio; an arbitrary and a
// georeferenced system have no transformation. Thread-safe (one PROJ context per object).

#include "YMR_Core/BBox.h"
#include "YMR_Core/ProjSupport.h"
#include "YMR_Core/SRSCoordSys.h"

#include <memory>
#include <mutex>

namespace kvo {

class SRSTransform
{
public:
    // The transformation from one system to another; empty when either is empty or PROJ
    // knows none.
    static std::shared_ptr<SRSTransform> Create(const SRSCoordSysPtr& from, const SRSCoordSysPtr& to);
    ~SRSTransform();

    // Transform in place; false (values unchanged) when the point does not transform.
    bool Transform(double& x, double& y) const;
    bool Transform(double& x, double& y, double& z) const;
    // The box that holds the transformed box (edges sampled, so curved edges are covered).
    // False, box unchanged, for an empty box or when it does not transform.
    bool Transform(ymr::BBox2d& box) const;
    // True when every point stays as it is (one system to itself).
    bool IsIdentity() const { return !m_op && m_scale == 1.0; }

private:
    SRSTransform() = default;

    mutable std::mutex m_mutex;
    proj::ContextPtr m_ctx;
    proj::ObjectPtr m_op; // null: scale by m_scale (same system or two arbitrary ones)
    double m_scale = 1.0;
};

using SRSTransformPtr = std::shared_ptr<SRSTransform>;

} // namespace kvo
