#pragma once
// Periodic or one-shot work on the user-interface thread, on Qt's timers: Tick() runs from the
// event loop of the thread that created the timer, so it never runs beside other library code.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT IntervalTimer
{
public:
    IntervalTimer();
    // Stops the timer. May be called from inside Tick().
    virtual ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    // Called each time the timer fires. A one-shot timer is already stopped when it runs.
    virtual void Tick() = 0;

    // (Re)starts with an interval of seconds × 1000 milliseconds, truncated. False, and stopped,
    // when the interval is negative or not a number, or when the thread has no event loop to
    // run timers (Qt refuses them there).
    bool Start(double seconds, bool repeat);
    void Stop();
    bool IsRunning() const;

private:
    class Private;
    Private* d;
};

} // namespace Vireo
