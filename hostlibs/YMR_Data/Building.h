#pragma once
// A row object of a buildings class.

#include "YMR_Data/CityFeature.h"

namespace kvo {

class Building : public CityFeature
{
public:
    using CityFeature::CityFeature;

    // Height of the building above its footprint.
    static const wchar_t* _RoofHeight();
};

} // namespace kvo
