#pragma once
// Drives the camera library's clock (Stopwatch::Now) from the test: time stands still until the
// test advances it, so animations and playback step frame by frame. Restores the real clock when
// it goes out of scope.

#include "VireoYMR/Core/Animation/Stopwatch.h"

namespace ymrtest {

class SimulatedClock
{
public:
    SimulatedClock()
    {
        now() = 1000.0;
        Vireo::Stopwatch::SetTimeSource([] { return now(); });
    }
    ~SimulatedClock() { Vireo::Stopwatch::SetTimeSource(nullptr); }
    SimulatedClock(const SimulatedClock&) = delete;
    SimulatedClock& operator=(const SimulatedClock&) = delete;

    void advance(double seconds) { now() += seconds; }

private:
    static double& now()
    {
        static double value = 1000.0;
        return value;
    }
};

} // namespace ymrtest
