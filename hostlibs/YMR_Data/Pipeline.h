#pragma once
// A row object of a pipe class.

#include "YMR_Data/CityFeature.h"

namespace kvo {

class Pipeline : public CityFeature
{
public:
    using CityFeature::CityFeature;

    static const wchar_t* _SizeX();
    static const wchar_t* _SizeY();

    void setSizeX(double size) { setDouble(_SizeX(), size); }
    void setSizeY(double size) { setDouble(_SizeY(), size); }
};

} // namespace kvo
