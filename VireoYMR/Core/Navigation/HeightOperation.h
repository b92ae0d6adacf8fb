#pragma once
// Moves the camera along the up direction within a height band around heightReference (widened
// to hold the start height); pointer motion down lowers it, quadratically in the pixels moved.
// The view direction and distance of the start pose stay.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT HeightOperation : public Operation
{
public:
    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;

    // Where the host camera's eye stands in the band, 0 (bottom) to 1 (top).
    double HeightFraction();
    // The change of the descent for dy pixels since the last update, 0 at a band edge.
    double HeightStep(int dy);
    // Places the camera at the start eye less the descent, clamped to the band.
    void ApplyHeight(CameraPose& camera);

    double MinHeight() const { return m_minHeight; }
    double MaxHeight() const { return m_maxHeight; }
    double Offset() const { return m_offset; }
    bool AtTop() const { return m_atTop; }
    bool AtBottom() const { return m_atBottom; }

private:
    CameraPose m_startPose;
    double m_minHeight = 0.0;
    double m_maxHeight = 0.0;
    double m_offset = 0.0; // descent from the start eye along the up vector
    bool m_atTop = false;
    bool m_atBottom = false;
};

} // namespace Vireo
