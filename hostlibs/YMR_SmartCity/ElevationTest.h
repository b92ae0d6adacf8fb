#pragma once
// The ground height under a point of the generator's target system, for placing features whose
// geometry carries no heights of its own.

#include <memory>

namespace kvo {

class IElevationTest
{
public:
    virtual ~IElevationTest() = default;
    // True with z set when the test knows the ground at (x, y). Called from several threads.
    virtual bool getElevation(double x, double y, double& z) const = 0;
};

using ElevationTestPtr = std::shared_ptr<const IElevationTest>;

} // namespace kvo
