#pragma once
// Measures seconds on a monotonic clock (no wrap-around), or on a time source the host installs
// to drive animations from its own frame clock.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT Stopwatch
{
public:
    // Seconds, non-decreasing; never 0 on the default clock.
    using TimeSource = double (*)();

    // All four values 0 (never started).
    void Reset();
    // Marks now as the start of the measurement.
    void Restart();
    // Reads the clock: Delta() becomes the time since the last Restart (0 when never started)
    // and is added to Total(). The mark stays, so updates measure from the same restart.
    void Update();

    double Total() const { return m_total; }
    double Delta() const { return m_delta; }
    double Mark() const { return m_mark; }
    double Latest() const { return m_now; }

    // The current time of the clock in seconds.
    static double Now();
    // Replaces the clock of every stopwatch in the process; null restores the monotonic clock.
    // Call on the user-interface thread while no animation runs.
    static void SetTimeSource(TimeSource source);

private:
    double m_total = 0.0;
    double m_delta = 0.0;
    double m_mark = 0.0; // 0: never started
    double m_now = 0.0;
};

} // namespace Vireo
