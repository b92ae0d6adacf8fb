#pragma once
// One camera motion that the host's camera controller runs, timed on the library's clock
// (Stopwatch::Now, which a host or a test may drive from its own frame clock). The storyboard
// reads its elapsed time and progress to fade between shots; the controller asks it for the
// camera at any time of the motion.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct CameraPose;

class VIREO_YMR_EXPORT CameraAnimation
{
public:
    // Starts now; a duration of 0 or less is over at once.
    explicit CameraAnimation(double duration);
    virtual ~CameraAnimation();
    CameraAnimation(const CameraAnimation&) = delete;
    CameraAnimation& operator=(const CameraAnimation&) = delete;

    double GetDuration() const { return m_duration; }
    // Seconds since the start, from 0 up to the duration.
    double GetElapsed() const;
    // Elapsed over duration, 0 to 1 (1 for a motion without duration).
    double GetProgress() const;
    bool IsFinished() const { return GetProgress() >= 1.0; }
    // Moves the start so that the given number of seconds have elapsed now.
    void Seek(double seconds);

    // The camera t seconds after the start (t is limited to the motion), written into pose;
    // fields the motion does not change keep what pose held.
    virtual void PoseAt(double t, CameraPose& pose) const = 0;

private:
    double m_duration;
    double m_start;
};

} // namespace Vireo
