#pragma once
// Scales the visible extents of a parallel camera. The first motion of more than 10 pixels picks
// the axis (horizontal or vertical) for the rest of the gesture; each pixel along it scales by
// 1.005.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT Zoom2DOperation : public Operation
{
public:
    enum Axis
    {
        Undecided = 0,
        Horizontal = 1,
        Vertical = 2
    };

    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;
    int GetAxis() const { return m_axis; }

private:
    double m_startWidth = 0.0;
    double m_startHeight = 0.0;
    int m_axis = Undecided;
    int m_lockPosition = 0; // pointer coordinate on the axis when it was chosen
};

} // namespace Vireo
