// The timeline of a camera path: each segment splits into accelerating, cruising and
// decelerating parts with linear speed changes, so that the distance of a part is its mean speed
// times its time.

#include "VireoYMR/Core/LogSources.h"
#include "VireoYMR/Core/Path/CameraPath.h"

#include "YMR_Core/Log.h"

#include <cmath>

namespace Vireo {

namespace {

struct SegmentParts
{
    double accelerate;
    double cruise;
    double decelerate;
};

SegmentParts splitSegment(double length, bool accelerate, bool decelerate)
{
    if (accelerate && decelerate) {
        return {length / 3.0, length / 3.0, length / 3.0};
    }
    if (accelerate) {
        return {length / 2.0, length / 2.0, 0.0};
    }
    if (decelerate) {
        return {0.0, length / 2.0, length / 2.0};
    }
    return {0.0, length, 0.0};
}

// The cruise speed that covers the three parts in duration seconds, entering at speed w and
// ending the last part at rest (a quadratic in the speed). duration must be positive.
double solveCruiseSpeed(double duration, double w, const SegmentParts& parts)
{
    const double p = (duration * w - 2.0 * (parts.accelerate + parts.decelerate) - parts.cruise) / duration;
    const double q = -(2.0 * parts.decelerate + parts.cruise) * w / duration;
    const double discriminant = p * p / 4.0 - q;
    return std::sqrt(discriminant > 0.0 ? discriminant : 0.0) - p / 2.0;
}

bool usableSpeed(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Time of a part of the given length at the mean of two speeds whose sum is given; a part of no
// length takes no time.
double partTime(double length, double speedSum)
{
    return length > 0.0 && speedSum > 0.0 ? 2.0 * length / speedSum : 0.0;
}

// Whether the camera comes to rest at key j: the path ends there or pauses there, or co-located
// keys (segments of no length) lead on to such a key or to one that holds for its duration. A
// turn on the spot before a pause must not leave the pause at cruise speed.
bool restsAt(const std::vector<PathKey>& keys, const std::vector<double>& keyDistances, std::size_t j)
{
    for (; j + 1 < keys.size(); ++j) {
        const PathKey& key = keys[j];
        if (key.pauseTime > 0.0) {
            return true;
        }
        if (keyDistances[j + 1] - keyDistances[j] > kEpsilon) {
            return false;
        }
        if (key.timingMode == PathKey::DurationGiven && std::isfinite(key.duration) && key.duration > 0.0) {
            return true;
        }
    }
    return true;
}

} // namespace

void CameraPath::ComputeTiming(std::vector<TimingSection>& sections, std::vector<double>& keyTimes,
                               std::vector<PathKey>& keys, const std::vector<double>& keyDistances)
{
    const std::size_t k = keys.size();
    sections.clear();
    keyTimes.assign(k, 0.0);
    if (k == 0) {
        return;
    }
    double t = 0.0; // time
    double w = 0.0; // current speed
    double v = 0.0; // cruise speed
    const auto append = [&sections](const TimingSection& s) {
        sections.push_back(s);
        CheckLastTimingSection(sections);
    };
    for (std::size_t i = 0; i + 1 < k; ++i) {
        PathKey& key = keys[i];
        const int index = int(i);
        const double d0 = keyDistances[i];
        const double d1 = keyDistances[i + 1];
        keyTimes[i] = t;
        const double pause = key.pauseTime;
        if (pause > 0.0) {
            append(TimingSection(t, d0, 0.0, t + pause, d0, 0.0, index));
            t += pause;
            w = 0.0;
        }
        const bool decelerate = restsAt(keys, keyDistances, i + 1);
        const bool accelerate = pause != 0.0 || key.timingMode != PathKey::CarrySpeed;
        const double length = d1 - d0;
        const SegmentParts parts = splitSegment(length, accelerate, decelerate);
        const bool durationUsable = std::isfinite(key.duration) && key.duration > 0.0;

        if (key.timingMode == PathKey::DurationGiven && durationUsable) {
            v = solveCruiseSpeed(key.duration, w, parts);
        } else if (key.timingMode == PathKey::SpeedGiven) {
            v = key.speed;
        }
        if (!(length > kEpsilon)) {
            // Nothing to travel (lengths this short are rounding): a given duration becomes a hold
            // at the key (the camera stops for it); otherwise the camera passes through at its
            // current speed in no time.
            const double hold =
                key.timingMode == PathKey::DurationGiven && durationUsable ? key.duration : 0.0;
            const double through = hold > 0.0 ? 0.0 : w;
            if (key.timingMode != PathKey::SpeedGiven) {
                key.speed = v;
            }
            if (key.timingMode != PathKey::DurationGiven) {
                key.duration = 0.0;
            }
            append(TimingSection(t, d0, w, t, d0, through, index));
            append(TimingSection(t, d0, through, t + hold, d0, through, index));
            append(TimingSection(t + hold, d0, through, t + hold, d1, through, index));
            w = through;
            t += hold;
            continue;
        }
        if (!usableSpeed(v)) {
            // No speed to carry or none given: take the key's own duration.
            const double duration = durationUsable ? key.duration : kDefaultKeyDuration;
            v = solveCruiseSpeed(duration, w, parts);
            if (!usableSpeed(v)) {
                v = length / duration;
            }
        }
        const double e = decelerate ? 0.0 : v;
        const double ta = t + partTime(parts.accelerate, v + w);
        const double tc = ta + partTime(parts.cruise, 2.0 * v);
        const double td = tc + partTime(parts.decelerate, e + v);
        if (key.timingMode != PathKey::SpeedGiven) {
            key.speed = v;
        }
        if (key.timingMode != PathKey::DurationGiven) {
            key.duration = td - t;
        }
        const double da = d0 + parts.accelerate;
        const double dc = da + parts.cruise;
        append(TimingSection(t, d0, w, ta, da, v, index));
        append(TimingSection(ta, da, v, tc, dc, v, index));
        append(TimingSection(tc, dc, v, td, d1, e, index));
        w = e;
        t = td;
    }
    keyTimes[k - 1] = t;
    PathKey& last = keys[k - 1];
    if (last.timingMode != PathKey::SpeedGiven) {
        last.speed = v;
    }
    if (last.timingMode != PathKey::DurationGiven) {
        last.duration = kDefaultKeyDuration;
    }
}

void CameraPath::CheckLastTimingSection(const std::vector<TimingSection>& sections)
{
    if (sections.empty()) {
        return;
    }
    const TimingSection& s = sections.back();
    const double previousEnd = sections.size() > 1 ? sections[sections.size() - 2].endSpeed : 0.0;
    const double span = s.endTime - s.startTime;
    if (span > 0.0 &&
        std::fabs((s.endDistance - s.startDistance) / span - (s.startSpeed + s.endSpeed) * 0.5) > 0.01) {
        KVO_LOG_WARN(logsrc::CameraPath,
                     std::string("internal error in timing computation: duration/length = "
                                 "mid(startSpeed, endSpeed) is expected (linear speed change)"));
    }
    if (s.startSpeed - previousEnd > 0.01) {
        KVO_LOG_WARN(logsrc::CameraPath,
                     std::string("internal error in timing computation: speeds of adjacent timing "
                                 "sections must match"));
    }
}

} // namespace Vireo
