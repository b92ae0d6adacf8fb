/*
 * Converts points and boxes between two coordinate systems. Create settles the kind of conversion
 * once: a PROJ operation in m_op, or a null m_op with a scale, which is 1 for equal systems. The
 * Transform overloads test m_op and take the PROJ path under the lock.
 */
#include "YMR_Core/SRSTransform.h"

#include "YMR_Core/StringUtils.h"

#include <cmath>

namespace kvo {

std::shared_ptr<SRSTransform> SRSTransform::Create(const SRSCoordSysPtr& from, const SRSCoordSysPtr& to)
{
    if (!from || !to) {
        return {};
    }
    std::shared_ptr<SRSTransform> t(new SRSTransform());
    if (from->IsArbitrary() || to->IsArbitrary()) {
        if (!from->IsArbitrary() || !to->IsArbitrary()) {
            return {};
        }
        // Source units to base units, then to target units: from feet (0.3048) to metres (1) the
        // factor is 0.3048.
        t->m_scale = from->GetUnitScale() / to->GetUnitScale();
        return t;
    }
    if (from->IsSame(*to)) {
        return t;
    }
    t->m_ctx = proj::newContext();
    if (!t->m_ctx) {
        return {};
    }
    t->m_op =
        proj::createTransform(t->m_ctx.get(), W2U(from->GetProjDefinition()), W2U(to->GetProjDefinition()));
    if (!t->m_op) {
        return {};
    }
    return t;
}

SRSTransform::~SRSTransform()
{
    m_op.reset(); // before its context
}

bool SRSTransform::Transform(double& x, double& y) const
{
    double z = 0;
    return Transform(x, y, z);
}

bool SRSTransform::Transform(double& x, double& y, double& z) const
{
    // Needs no lock, since m_scale does not change after Create.
    if (!m_op) {
        x *= m_scale;
        y *= m_scale;
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    PJ_COORD c = proj_coord(x, y, z, 0);
    c = proj_trans(m_op.get(), PJ_FWD, c);
    // proj_trans marks a failed point with infinite coordinates. The error has to be reset, or the
    // next point would be refused for it.
    if (proj_errno(m_op.get()) != 0 || !std::isfinite(c.xyz.x) || !std::isfinite(c.xyz.y)) {
        proj_errno_reset(m_op.get());
        return false;
    }
    x = c.xyz.x;
    y = c.xyz.y;
    z = c.xyz.z;
    return true;
}

bool SRSTransform::Transform(ymr::BBox2d& box) const
{
    if (box.isEmpty()) {
        return false;
    }
    if (!m_op) {
        box.min[0] *= m_scale;
        box.min[1] *= m_scale;
        box.max[0] *= m_scale;
        box.max[1] *= m_scale;
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return proj::transformBounds(m_ctx.get(), m_op.get(), box.min[0], box.min[1], box.max[0], box.max[1]);
}

} // namespace kvo
