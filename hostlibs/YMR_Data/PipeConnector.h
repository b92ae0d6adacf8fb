#pragma once
// A row object of a class of pipe connectors or structures (manholes, inlets).

#include "YMR_Data/CityFeature.h"

namespace kvo {

class PipeConnector : public CityFeature
{
public:
    using CityFeature::CityFeature;

    static const wchar_t* _SizeX();
    static const wchar_t* _SizeY();
    static const wchar_t* _Orientation();
    static const wchar_t* _ConnectorType();

    void setSizeX(double size) { setDouble(_SizeX(), size); }
    void setSizeY(double size) { setDouble(_SizeY(), size); }
    void setOrientation(double angle) { setDouble(_Orientation(), angle); }
    void setConnectorType(int type) { setInt(_ConnectorType(), type); }
};

} // namespace kvo
