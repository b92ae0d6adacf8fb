#pragma once
// A row object of a class of pipe connectors or structures (manholes, inlets).

#include "YMR_Data/CityFeature.h"

namespace kvo {

// The body of a connector, stored in its ConnectorType column. The numbers are stored; keep them.
enum class PipeConnectorType : int
{
    Unknown = 0,
    Round = 1,
    Rectangular = 2,
    // A bare joint of pipes without a body of its own.
    Junction = 3,
    Inlet = 4,
    Outlet = 5,
};

class PipeConnector : public CityFeature
{
public:
    using CityFeature::CityFeature;

    static const wchar_t* _SizeX();
    static const wchar_t* _SizeY();
    static const wchar_t* _Orientation();
    static const wchar_t* _ConnectorType();
    static const wchar_t* _Height();

    void setSizeX(double size) { setDouble(_SizeX(), size); }
    void setSizeY(double size) { setDouble(_SizeY(), size); }
    void setSize(double x, double y)
    {
        setSizeX(x);
        setSizeY(y);
    }
    // Degrees.
    void setOrientation(double angle) { setDouble(_Orientation(), angle); }
    void setConnectorType(int type) { setInt(_ConnectorType(), type); }
    void setConnectorType(PipeConnectorType type) { setConnectorType(static_cast<int>(type)); }
    void setHeight(double height) { setDouble(_Height(), height); }
};

} // namespace kvo
