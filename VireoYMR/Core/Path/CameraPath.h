#pragma once
// A smooth camera flight through an ordered list of keys: one cubic Bézier segment between each
// pair of neighbouring keys, sampled for arc length, with a timeline of linear speed changes and
// one orientation per key. Every change of the keys rebuilds everything.
//
// Copies share one implementation (destroyed with the last copy); users hold a path in a
// std::shared_ptr so that a sequence and its shots see the same one.

#include "VireoYMR/Core/Math/Quaternion.h"
#include "VireoYMR/Core/Path/PathKey.h"
#include "VireoYMR/Core/Path/PathSegment.h"
#include "VireoYMR/Core/Path/TimingSection.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Vireo {

class VIREO_YMR_EXPORT CameraPath
{
public:
    using Key = PathKey;
    struct Impl; // CameraPathImpl.h

    // Sample count of every segment.
    static constexpr int kSegmentSamples = 50;
    // The duration the last key reports, and the one assumed where no usable time or speed is
    // given for a segment.
    static constexpr double kDefaultKeyDuration = 3.0;

    CameraPath();
    // Takes ownership of impl (destroyed at once when the shared holder cannot be made).
    explicit CameraPath(Impl* impl);

    void ClearKeys();
    // Appends a copy of the key (it may be one of this path's own keys).
    void AddKey(const PathKey& key);
    // Replaces the keys.
    void SetKeys(std::vector<PathKey> keys);

    // Two keys or more: the path has segments and a timeline.
    bool IsValid() const;
    int GetKeyCount() const;
    // The path's copy of key i, with the computed speed and duration.
    const PathKey& GetKey(int i) const;
    // Arrival time at the last key; 0 for a path that is not valid.
    double GetDuration() const;
    // Key i's duration towards the next key, plus its pause when includePause is set.
    double GetKeyDuration(int i, bool includePause) const;
    double GetKeySpeed(int i) const;
    // Arrival time at key i (before its pause); 0 for the first key.
    double GetKeyTime(int i) const;
    // The stretch of the timeline that belongs to key i, in seconds: from the arrival at the key
    // through its pause to the arrival at the next key; for the last key, its pause. False (both
    // 0) for a path that is not valid or an index out of range.
    bool GetKeySpan(int i, double& start, double& end) const;
    const Impl& GetImpl() const { return *m_impl; }

    // The camera at time t (seconds; times past the end give the last key): position on the
    // curve by the timeline, view vector and up from the orientations of the two keys around it
    // by the earlier key's orientation mode, or the key's own while the camera pauses there.
    // False for a path that is not valid.
    bool Evaluate(double t, Vector3& position, Vector3& viewVector, Vector3& up) const;
    // Index of the timing section that holds time t: the first that ends after t, the last one
    // when none before it does (a time on a boundary belongs to the section that starts there);
    // 0 when there are no sections. Logarithmic in the number of sections.
    std::size_t GetTimingSectionAt(double t) const;

    // Tangent at b for the inner control points: the sum of the unit vectors of b - a and c - b,
    // normalised, times a third of the shorter distance; zero at a repeated point (a distance of
    // 0.001 or less) or when the two directions cancel.
    static Vector3 KeyTangent(const Vector3& a, const Vector3& b, const Vector3& c);
    // Fills the timeline and the key arrival times from the keys and their distances along the
    // path, and writes each key's computed speed and duration back. Accelerates out of a pause
    // and after a key with fixed timing, decelerates into a pause and at the end.
    //
    // A segment whose key fixes no usable speed (the first key carrying a speed of 0, a given
    // speed of 0 or less) takes the key's duration, or kDefaultKeyDuration when that is not
    // positive either; parts of zero length take no time. So every time is finite.
    static void ComputeTiming(std::vector<TimingSection>& sections, std::vector<double>& keyTimes,
                              std::vector<PathKey>& keys, const std::vector<double>& keyDistances);
    // Logs a warning when the last section's distance does not match its mean speed, or when its
    // start speed jumps from the end speed of the section before it.
    static void CheckLastTimingSection(const std::vector<TimingSection>& sections);
    // One orientation per key: its view and up relative to the frame of the path's direction
    // there (the start tangent of its segment; the end tangent of the last segment for the last
    // key).
    static void ComputeKeyOrientations(std::vector<Quaternion>& orientations,
                                       const std::vector<PathKey>& keys,
                                       const std::vector<PathSegment>& segments);

private:
    void Rebuild();

    std::shared_ptr<Impl> m_impl;
};

} // namespace Vireo
