#pragma once
// A row object of a feature class with a 3D model and an elevation offset.

#include "YMR_Data/CityObject.h"

namespace kvo {

class CityFeature : public CityObject
{
public:
    using CityObject::CityObject;

    static const wchar_t* _ModelUri();
    static const wchar_t* _ElevationOffset();

    void setModelUri(const wchar_t* uri) { setText(_ModelUri(), uri); }
    std::wstring getModelUri() const { return getText(_ModelUri()); }
    void setElevationOffset(double offset) { setDouble(_ElevationOffset(), offset); }
    double getElevationOffset() const { return getDouble(_ElevationOffset()); }
};

} // namespace kvo
