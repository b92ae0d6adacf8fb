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
    // The name of a style the user (or an import) chose for the feature, in place of the
    // style its class would give it.
    static const wchar_t* _ManualStyle();
    // Whether the 3D model is shown (bool), its placement (a 4x4 matrix as text, see
    // DatabaseObject::setMat4d) and whether it is split into its parts (bool).
    static const wchar_t* _ModelVisible();
    static const wchar_t* _ModelTransform();
    static const wchar_t* _ModelSplit();

    void setModelUri(const wchar_t* uri) { setText(_ModelUri(), uri); }
    std::wstring getModelUri() const { return getText(_ModelUri()); }
    void setElevationOffset(double offset) { setDouble(_ElevationOffset(), offset); }
    double getElevationOffset() const { return getDouble(_ElevationOffset()); }
    void setManualStyle(const wchar_t* style) { setText(_ManualStyle(), style); }
    std::wstring getManualStyle() const { return getText(_ManualStyle()); }
};

} // namespace kvo
