#include "VireoYMR/Core/Animation/Stopwatch.h"

#include <QElapsedTimer>

namespace Vireo {

namespace {

// Seconds since the monotonic clock's own start (system boot on Linux), in nanoseconds: a 64-bit
// count that neither wraps nor jumps with the wall clock.
double monotonicSeconds()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    static const double originNs = double(clock.msecsSinceReference()) * 1e6;
    // The offset keeps the first reading above 0, which marks a stopwatch as never started.
    return 1.0 + (originNs + double(clock.nsecsElapsed())) * 1e-9;
}

Stopwatch::TimeSource g_timeSource = nullptr;

} // namespace

void Stopwatch::Reset()
{
    m_total = m_delta = m_mark = m_now = 0.0;
}

void Stopwatch::Restart()
{
    m_mark = Now();
}

void Stopwatch::Update()
{
    m_now = m_mark != 0.0 ? Now() : 0.0;
    m_delta = m_now - m_mark;
    m_total += m_delta;
}

double Stopwatch::Now()
{
    return g_timeSource ? g_timeSource() : monotonicSeconds();
}

void Stopwatch::SetTimeSource(TimeSource source)
{
    g_timeSource = source;
}

} // namespace Vireo
