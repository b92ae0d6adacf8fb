/*
 * Builds the transforms between a coordinate system and geocentric metres, by way of LL84
 * longitude and latitude. Both public factories go through makeGlobeTransform, which picks the
 * identity for arbitrary systems and otherwise pairs an optional SRSTransform step with the
 * GlobeMath formulas. The direction fixed at creation decides whether that step runs before or
 * after the formulas.
 */
#include "YMR_Core/GlobeTransforms.h"

#include "YMR_Core/GlobeMath.h"
#include "YMR_Core/SRSTransform.h"

namespace kvo {

namespace {

class IdentityTransform : public ITransform
{
public:
    bool Transform(double&, double&, double&) const override { return true; }
};

// System -> longitude, latitude -> geocentric, or back; a null step means the system is LL84 itself.
class GeocentricTransform : public ITransform
{
public:
    GeocentricTransform(SRSTransformPtr step, bool toGeocentric) : m_step(std::move(step)), m_to(toGeocentric)
    {
    }

    bool Transform(double& x, double& y, double& z) const override
    {
        // Works on a copy, so that a failed step leaves the caller's point unchanged, as
        // ITransform promises.
        double p[3] = {x, y, z};
        if (m_to) {
            // The step gets x and y only; the height goes into the formulas as it came.
            if (m_step && !m_step->Transform(p[0], p[1])) {
                return false;
            }
            GlobeMath::LL2Geocentric(p);
        } else {
            GlobeMath::Geocentric2LL(p);
            if (m_step && !m_step->Transform(p[0], p[1])) {
                return false;
            }
        }
        x = p[0];
        y = p[1];
        z = p[2];
        return true;
    }

private:
    SRSTransformPtr m_step;
    bool m_to;
};

ITransformPtr makeGlobeTransform(const SRSCoordSysPtr& system, bool toGeocentric)
{
    if (!system) {
        return nullptr;
    }
    if (system->IsArbitrary()) {
        return std::make_shared<IdentityTransform>();
    }
    const SRSCoordSysPtr ll = SRSCoordSys::Create(L"LL84");
    if (!ll) {
        return nullptr;
    }
    SRSTransformPtr step;
    // For LL84 itself step stays null, which Transform reads as nothing to do. A step that cannot
    // be created must therefore end here, or it would pass for that case.
    if (!system->IsSame(*ll)) {
        step = toGeocentric ? SRSTransform::Create(system, ll) : SRSTransform::Create(ll, system);
        if (!step) {
            return nullptr;
        }
    }
    return std::make_shared<GeocentricTransform>(step, toGeocentric);
}

} // namespace

ITransformPtr GlobeTransforms::CreateTransformToGeocentric(const SRSCoordSysPtr& system)
{
    return makeGlobeTransform(system, true);
}

ITransformPtr GlobeTransforms::CreateTransformFromGeocentric(const SRSCoordSysPtr& system)
{
    return makeGlobeTransform(system, false);
}

} // namespace kvo
