/*
 * Owns the keys and everything derived from them. Each key change ends in Rebuild, whose stages
 * feed one another: segments give lengths, lengths give key distances, distances give the
 * timeline, and the segment tangents give the orientations. Since copies of a path share the
 * implementation, a change made through one shows in the others.
 */
#include "VireoYMR/Core/Path/CameraPath.h"

#include "VireoYMR/Core/Path/CameraPathImpl.h"

#include <limits>

namespace Vireo {

CameraPath::CameraPath() : m_impl(std::make_shared<Impl>()) {}

// Nothing is rebuilt here, so impl must be non-null and its derived arrays must already match its
// keys.
CameraPath::CameraPath(Impl* impl)
{
    std::unique_ptr<Impl> owned(impl);
    m_impl = std::shared_ptr<Impl>(std::move(owned));
}

void CameraPath::ClearKeys()
{
    m_impl->keys.clear();
    Rebuild();
}

void CameraPath::AddKey(const PathKey& key)
{
    const PathKey copy = key; // key may live in the array that push_back reallocates
    m_impl->keys.push_back(copy);
    Rebuild();
}

void CameraPath::SetKeys(std::vector<PathKey> keys)
{
    m_impl->keys = std::move(keys);
    Rebuild();
}

bool CameraPath::IsValid() const
{
    return m_impl->keys.size() >= 2;
}

int CameraPath::GetKeyCount() const
{
    return int(m_impl->keys.size());
}

const PathKey& CameraPath::GetKey(int i) const
{
    // A negative index becomes a huge unsigned one, so at() throws for it as it does past the end;
    // GetKeyDuration and GetKeySpeed inherit this, whereas GetKeyTime returns 0.
    return m_impl->keys.at(std::size_t(i));
}

double CameraPath::GetDuration() const
{
    // The check keeps back() away from the empty array that Rebuild leaves for fewer than two
    // keys.
    return IsValid() ? m_impl->keyTimes.back() : 0.0;
}

double CameraPath::GetKeyDuration(int i, bool includePause) const
{
    const PathKey& key = GetKey(i);
    return includePause ? key.duration + key.pauseTime : key.duration;
}

double CameraPath::GetKeySpeed(int i) const
{
    return GetKey(i).speed;
}

double CameraPath::GetKeyTime(int i) const
{
    if (i <= 0 || std::size_t(i) >= m_impl->keyTimes.size()) {
        return 0.0;
    }
    return m_impl->keyTimes[std::size_t(i)];
}

Vector3 CameraPath::KeyTangent(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 ab = b - a;
    const Vector3 bc = c - b;
    const double la = ab.Length();
    const double lb = bc.Length();
    // The negated tests also send NaN distances to the zero tangent.
    if (!(la > 0.001 && lb > 0.001)) {
        return {};
    }
    Vector3 s = ab * (1.0 / la) + bc * (1.0 / lb);
    if (!(s.LengthSquared() > 1e-6)) {
        return {};
    }
    s.Normalize();
    // For (0,0,0), (3,0,0), (3,6,0) the direction is (0.707, 0.707, 0) and the shorter side is 3,
    // so the tangent has length 1.
    return s * ((la < lb ? la : lb) / 3.0);
}

void CameraPath::Rebuild()
{
    Impl& d = *m_impl;
    d.segments.clear();
    d.timingSections.clear();
    d.sectionReach.clear();
    d.keyDistances.clear();
    d.keyTimes.clear();
    const std::size_t n = d.keys.size();
    if (n < 2) {
        // Orientations of keys that are gone would describe nothing.
        d.orientations.clear();
        return;
    }
    d.segments.resize(n - 1);
    Vector3 carried;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vector3& p = d.keys[i].position;
        const Vector3& q = d.keys[i + 1].position;
        // Both segments that meet at a key share its tangent; the ends take a third of the chord.
        const Vector3 outgoing = i == 0 ? (q - p) * 0.3333333333333333 : carried;
        // With just two keys both control points fall on the thirds of the chord, which gives a
        // straight segment.
        const Vector3 incoming =
            i + 2 < n ? KeyTangent(p, q, d.keys[i + 2].position) : (q - p) * 0.3333333333333333;
        d.segments[i].Build(p, p + outgoing, q - incoming, q, kSegmentSamples);
        carried = incoming;
    }
    d.keyDistances.assign(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Running sum: segment lengths 4 and 6 give distances 0, 4, 10.
        d.keyDistances[i + 1] = d.keyDistances[i] + d.segments[i].GetLength();
    }
    ComputeTiming(d.timingSections, d.keyTimes, d.keys, d.keyDistances);
    d.sectionReach.reserve(d.timingSections.size());
    // Keeps the running maximum of the end times, so ends of 2, 5, 4 are stored as 2, 5, 5. The
    // array never decreases, which a binary search over it relies on.
    double reach = -std::numeric_limits<double>::infinity();
    for (const TimingSection& s : d.timingSections) {
        if (s.endTime > reach) {
            reach = s.endTime;
        }
        d.sectionReach.push_back(reach);
    }
    ComputeKeyOrientations(d.orientations, d.keys, d.segments);
}

void CameraPath::ComputeKeyOrientations(std::vector<Quaternion>& orientations,
                                        const std::vector<PathKey>& keys,
                                        const std::vector<PathSegment>& segments)
{
    const std::size_t k = keys.size();
    orientations.assign(k, Quaternion());
    // Without segments there is no path direction to relate a view to, so the keys keep default
    // quaternions, and back() below is not reached on an empty array.
    if (segments.empty()) {
        return;
    }
    for (std::size_t i = 0; i < k; ++i) {
        const Vector3 g =
            i + 1 < k && i < segments.size() ? segments[i].startTangent : segments.back().endTangent;
        orientations[i] = Quaternion::FrameRelativeTo(keys[i].viewVector, keys[i].up, g);
    }
}

} // namespace Vireo
