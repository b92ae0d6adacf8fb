// The camera on a built path at a given time: where the timeline puts it along the curve, and how
// it looks there, blended between the orientations of the keys before and after it.

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Path/CameraPathImpl.h"

#include <algorithm>

namespace Vireo {

namespace {

// The camera frame of a key (rows view, up, side) as a normalised quaternion.
Quaternion keyFrame(const PathKey& key)
{
    const Vector3 f = key.viewVector.Normalized();
    const Vector3 r = f.Cross(key.up).Normalize();
    const Vector3 n = r.Cross(f).Normalize();
    Quaternion q = Quaternion::FromMatrix(Matrix3::FromRows(f, n, r));
    q.Normalize();
    return q;
}

// View vector and up between keys a and b at eased fraction u, for the camera at x moving along
// tangent; the view keeps the blended length of the two keys' view vectors.
void blendOrientation(const CameraPath::Impl& d, std::size_t a, double u, const Vector3& x,
                      const Vector3& tangent, Vector3& view, Vector3& up)
{
    const PathKey& A = d.keys[a];
    const PathKey& B = d.keys[a + 1];
    const double length = (1.0 - u) * A.viewVector.Length() + u * B.viewVector.Length();
    Quaternion q;
    switch (A.orientationMode) {
    case PathKey::LookAtInterpolation:
        view = Lerp(u, A.position + A.viewVector, B.position + B.viewVector) - x;
        up = Lerp(u, A.up, B.up);
        return;
    case PathKey::RelativeToTravel:
        q = Quaternion::SlerpInFrame(d.orientations[a], d.orientations[a + 1], u, tangent);
        break;
    default:
        q = Quaternion::Slerp(u, keyFrame(A), keyFrame(B));
        break;
    }
    const Matrix3 m = q.ToMatrix();
    view = m.Row(0) * length;
    up = m.Row(1);
}

} // namespace

bool CameraPath::Evaluate(double t, Vector3& position, Vector3& viewVector, Vector3& up) const
{
    const Impl& d = *m_impl;
    if (!IsValid() || d.timingSections.empty()) {
        return false;
    }
    const double duration = GetDuration();
    if (t > duration) {
        t = duration;
    }
    const TimingSection& section = d.timingSections[GetTimingSectionAt(t)];
    const double distance = section.startDistance + section.DistanceAt(t - section.startTime);
    const std::size_t j = std::size_t(section.keyIndex);
    Vector3 tangent;
    d.segments[j].EvaluateAtLength(distance - d.keyDistances[j], position, tangent);

    const PathKey& key = d.keys[j];
    const double departure = d.keyTimes[j] + key.pauseTime;
    if (t < departure) {
        viewVector = key.viewVector;
        up = key.up;
        return true;
    }
    const double u = Smoothstep(departure, d.keyTimes[j + 1], t);
    blendOrientation(d, j, u, position, tangent, viewVector, up);
    return true;
}

std::size_t CameraPath::GetTimingSectionAt(double t) const
{
    const Impl& d = *m_impl;
    const std::size_t count = d.timingSections.size();
    if (count < 2) {
        return 0;
    }
    if (d.sectionReach.size() != count) {
        // Sections that did not come from a rebuild (an Impl handed in whole) have no reach.
        for (std::size_t i = 0; i + 1 < count; ++i) {
            if (d.timingSections[i].endTime > t) {
                return i;
            }
        }
        return count - 1;
    }
    // The first section whose reach passes t is the first whose own end does. A NaN t passes
    // none and takes the last section.
    const auto first = d.sectionReach.begin();
    return std::size_t(std::upper_bound(first, first + std::ptrdiff_t(count - 1), t) - first);
}

bool CameraPath::GetKeySpan(int i, double& start, double& end) const
{
    start = end = 0.0;
    const Impl& d = *m_impl;
    if (!IsValid() || i < 0 || i >= GetKeyCount()) {
        return false;
    }
    start = d.keyTimes[std::size_t(i)];
    end = i + 1 < GetKeyCount() ? d.keyTimes[std::size_t(i) + 1] : start + d.keys[std::size_t(i)].pauseTime;
    return true;
}

} // namespace Vireo
