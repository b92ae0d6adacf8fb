#pragma once
// The unit of heights in a coordinate system, for imports that bring heights into the model.

namespace kvo {
class SRSCoordSys;
} // namespace kvo

namespace kvo::api {

// Metres per height unit of a system: its heights' unit (a compound system's vertical part's, a
// 3D system's third axis's, else the one it assumes), else its plane's scale.
double MetresPerHeightUnit(const kvo::SRSCoordSys& cs);

// The factor that carries heights of `from` into heights of `to` where the change of system
// leaves them as they are: PROJ converts heights only between two systems that both have a
// height axis, and 1 is returned for those.
double HeightFactorBetween(const kvo::SRSCoordSys& from, const kvo::SRSCoordSys& to);

} // namespace kvo::api
