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
    // The shape of the cross-section: 1 circular, 2 elliptic, 3 egg-shaped, 5 rectangular,
    // 6 open channel. The numbers are stored; keep them.
    static const wchar_t* _PipeType();

    void setSizeX(double size) { setDouble(_SizeX(), size); }
    void setSizeY(double size) { setDouble(_SizeY(), size); }
    void setSize(double x, double y)
    {
        setSizeX(x);
        setSizeY(y);
    }
    void setPipeType(int type) { setInt(_PipeType(), type); }
};

} // namespace kvo
