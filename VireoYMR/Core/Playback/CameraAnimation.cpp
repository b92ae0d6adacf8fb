/*
 * Derives a motion's elapsed time and progress from the clock and a stored start time, so nothing
 * has to tick it and seeking only shifts that start.
 */
#include "VireoYMR/Core/Playback/CameraAnimation.h"

#include "VireoYMR/Core/Animation/Stopwatch.h"

namespace Vireo {

CameraAnimation::CameraAnimation(double duration) : m_duration(duration), m_start(Stopwatch::Now()) {}

CameraAnimation::~CameraAnimation() = default;

double CameraAnimation::GetElapsed() const
{
    const double elapsed = Stopwatch::Now() - m_start;
    // Written as a negated test so that NaN also gives 0.
    if (!(elapsed > 0.0)) {
        return 0.0;
    }
    return elapsed < m_duration ? elapsed : (m_duration > 0.0 ? m_duration : 0.0);
}

double CameraAnimation::GetProgress() const
{
    if (!(m_duration > 0.0)) {
        return 1.0;
    }
    return GetElapsed() / m_duration;
}

void CameraAnimation::Seek(double seconds)
{
    m_start = Stopwatch::Now() - seconds;
}

} // namespace Vireo
