#pragma once
// A row object of a coverage class (areas such as parcels, smoothed into the terrain).

#include "YMR_Data/CityFeature.h"

namespace kvo {

class Coverage : public CityFeature
{
public:
    using CityFeature::CityFeature;

    static const wchar_t* _SmoothRadius();
    void setSmoothRadius(double radius) { setDouble(_SmoothRadius(), radius); }
};

} // namespace kvo
