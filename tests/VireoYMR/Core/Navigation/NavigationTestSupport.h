#pragma once
// Drives navigation operations the way the host's view does: Begin at a press position, then per
// frame a pointer position, an update and a commit.

#include "VireoYMR/Core/Navigation/Operation.h"

#include "support/RecordingNavigationHost.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ymrtest {

class NavigationTest : public ::testing::Test
{
protected:
    void SetUp() override { host.camera = lookAt({0, -10, 0}, {0, 0, 0}); }

    // Runs the gesture on a copy of the host's camera and returns the last pose.
    Vireo::CameraPose drag(Vireo::Operation& op, Vireo::PixelPoint press,
                           const std::vector<Vireo::PixelPoint>& moves, double dt = 0.1)
    {
        op.Begin(press.x, press.y, &host);
        Vireo::CameraPose camera = host.camera;
        for (const Vireo::PixelPoint& p : moves) {
            op.SetPosition(p.x, p.y);
            op.Update(dt, camera);
            op.CommitPosition();
        }
        return camera;
    }
    Vireo::CameraPose drag(int kind, Vireo::PixelPoint press, const std::vector<Vireo::PixelPoint>& moves,
                           double dt = 0.1)
    {
        std::unique_ptr<Vireo::Operation> op(Vireo::Operation::Create(kind));
        return drag(*op, press, moves, dt);
    }

    RecordingNavigationHost host;
};

// v turned by angle about a unit axis, written out: v cos t + (v × a) sin t + a (a·v)(1 - cos t).
inline Vireo::Vector3 turned(const Vireo::Vector3& v, const Vireo::Vector3& a, double t)
{
    return v * std::cos(t) + v.Cross(a) * std::sin(t) + a * (a.Dot(v) * (1 - std::cos(t)));
}

} // namespace ymrtest
