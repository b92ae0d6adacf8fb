/*
 * Works out, by way of metres, the factor for heights that a change of coordinate system would
 * pass through unchanged.
 */
#include "core_api/Import/HeightUnits.h"

#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/Units.h"

namespace kvo::api {

double MetresPerHeightUnit(const kvo::SRSCoordSys& cs)
{
    const kvo::Unit unit = cs.GetHeightUOM();
    return kvo::IsUnitOfLength(unit) ? kvo::UnitConverter::UnitToMeters(unit, 1.0) : cs.GetUnitScale();
}

double HeightFactorBetween(const kvo::SRSCoordSys& from, const kvo::SRSCoordSys& to)
{
    if (from.HasHeightAxis() && to.HasHeightAxis()) {
        return 1.0;
    }
    const double target = MetresPerHeightUnit(to);
    // From feet of 0.3048 m to metres this gives 0.3048 / 1 = 0.3048; a target of zero or less
    // gives 1 instead of a division by zero.
    return target > 0.0 ? MetresPerHeightUnit(from) / target : 1.0;
}

} // namespace kvo::api
