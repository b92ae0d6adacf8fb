#pragma once
// Ground heights read from a height image over a box of the target system (row 0 at the box's
// largest y), interpolated between pixel centres.

#include "YMR_Core/BBox.h"
#include "YMR_SmartCity/ElevationTest.h"
#include "YMR_Visualization/FloatImage.h"

namespace kvo {

class HeightMapElevationTest : public IElevationTest
{
public:
    HeightMapElevationTest(const ymr::BBox2d& box, FloatImage heights);

    // False outside the box, for an empty image or a non-finite height.
    bool getElevation(double x, double y, double& z) const override;

private:
    ymr::BBox2d m_box;
    FloatImage m_heights;
};

} // namespace kvo
