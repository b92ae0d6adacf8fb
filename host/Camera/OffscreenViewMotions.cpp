// The camera motions that storyboard shots start on the offscreen view.

#include "host/Camera/OffscreenView.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Math/Quaternion.h"
#include "VireoYMR/Core/Path/CameraPath.h"

#include <algorithm>
#include <cmath>

namespace ymr::host {

namespace {

using Vireo::CameraPose;
using Vireo::Vector3;

// Moves eye, target and pivot together.
void shift(CameraPose& pose, const Vector3& offset)
{
    pose.eye += offset;
    pose.target += offset;
    pose.pivot += offset;
}

} // namespace

// Replaces whatever motion was running and places the camera on the new one at once, without
// waiting for the next frame step. It always answers true, so a starter has to refuse a bad record
// before calling it.
bool OffscreenView::Start(double duration, CameraMotion::Path path)
{
    m_motion = std::make_unique<CameraMotion>(m_camera, duration, std::move(path));
    AdvanceMotion();
    return true;
}

void OffscreenView::AdvanceMotion()
{
    if (m_motion) {
        m_motion->PoseAt(m_motion->GetElapsed(), m_camera);
    }
}

void OffscreenView::SeekAnimation(double seconds)
{
    if (m_motion) {
        m_motion->Seek(seconds);
        AdvanceMotion();
    }
}

bool OffscreenView::StartMoveToPose(const Vireo::MoveToPoseParams* p)
{
    // Copied out of the record, because the path runs on later frames, when p may no longer be
    // valid.
    const CameraPose end = p->pose;
    const double weight = p->weight;
    return Start(p->duration, [end, weight](double u, CameraPose& pose) {
        // The weight scales how far the move goes: at u 0.5 the eased value is 0.5, and with
        // weight 0.5 the camera is a quarter of the way to the end pose.
        const double s = Vireo::Smoothstep(0.0, 1.0, u) * weight;
        pose.eye = Vireo::Lerp(s, pose.eye, end.eye);
        pose.target = Vireo::Lerp(s, pose.target, end.target);
        pose.up = Vireo::Lerp(s, pose.up, end.up);
        pose.pivot = Vireo::Lerp(s, pose.pivot, end.pivot);
        // Only a full-weight move takes over the whole end pose, including fields not blended
        // above, such as the projection and the view extents; they switch on the last step.
        if (u >= 1.0 && weight >= 1.0) {
            pose = end;
        }
    });
}

bool OffscreenView::StartKeyframes(const Vireo::KeyframeParams* p)
{
    // The path indexes both lists with the same k, and needs at least one key to hold.
    if (p->poses.empty() || p->poses.size() != p->times.size()) {
        return false;
    }
    const std::vector<CameraPose> poses = p->poses;
    const std::vector<double> times = p->times;
    return Start(p->duration, [poses, times](double u, CameraPose& pose) {
        // The last key at or before u (the first when none is): a binary search over the keys in
        // time order, since a recording may hold a million of them and every frame asks.
        const std::size_t k =
            std::size_t(std::upper_bound(times.begin() + 1, times.end(), u) - times.begin()) - 1;
        // Holds the last pose after the last key and the first pose before the first one. The
        // times are compared with u, so they are shares of the duration, not seconds.
        if (k + 1 >= times.size() || u <= times[k]) {
            pose = poses[k];
            return;
        }
        // With times 0, 0.4 and 1, u 0.5 picks k = 1 and lies a sixth of the way from key 1 to key
        // 2.
        const double f = Vireo::NormalizedParameter(times[k], times[k + 1], u);
        // Fields not blended below, the pivot among them, stay at key k's values until the next
        // key is reached.
        pose = poses[k];
        pose.eye = Vireo::Lerp(f, poses[k].eye, poses[k + 1].eye);
        pose.target = Vireo::Lerp(f, poses[k].target, poses[k + 1].target);
        pose.up = Vireo::Lerp(f, poses[k].up, poses[k + 1].up);
    });
}

bool OffscreenView::StartPathSection(const Vireo::PathSectionParams* p)
{
    double start = 0.0;
    double end = 0.0;
    if (!p->path || !p->path->GetKeySpan(p->index, start, end)) {
        return false;
    }
    // Shared ownership keeps the path alive for as long as the motion holds it.
    const std::shared_ptr<Vireo::CameraPath> path = p->path;
    // The section lasts as long as its key span: with keys at 4 and 10 it runs 6 seconds, and u
    // 0.5 evaluates the path at 7.
    const double duration = end - start;
    return Start(duration, [path, start, duration](double u, CameraPose& pose) {
        Vector3 position;
        Vector3 view;
        Vector3 up;
        if (path->Evaluate(start + u * duration, position, view, up)) {
            pose.eye = position;
            pose.target = position + view;
            pose.pivot = pose.target;
            pose.up = up;
        }
    });
}

namespace {
// The view turned by yaw degrees about world up and pitch degrees about the camera's side.
CameraMotion::Path turn(double yaw, double pitch)
{
    // Yaw comes first and the side is taken from the turned view, so pitch tilts about the side
    // the camera has by then. Both angles grow evenly with u, without easing: a yaw of 90 stands
    // at 45 when u is 0.5.
    return [yaw, pitch](double u, CameraPose& pose) {
        const Vector3 up(0.0, 0.0, 1.0);
        Vector3 view = pose.View();
        // Rotate turns by minus the angle: the signs make positive angles turn left and up.
        view = Vireo::Quaternion::FromAxisAngle(up, -yaw * u * Vireo::kDegToRad).Rotate(view);
        const Vector3 side = view.Cross(up).Normalized();
        // A view straight up or down has no side to pitch about, so only the yaw applies.
        if (!side.IsZero()) {
            view = Vireo::Quaternion::FromAxisAngle(side, -pitch * u * Vireo::kDegToRad).Rotate(view);
        }
        pose.target = pose.eye + view;
    };
}
} // namespace

bool OffscreenView::StartTurn6(const Vireo::TurnParams* p)
{
    return Start(p->duration, turn(p->horizontalAngle, p->verticalAngle));
}

bool OffscreenView::StartTurn7(const Vireo::TurnParams* p)
{
    return Start(p->duration, turn(p->horizontalAngle, p->verticalAngle));
}

bool OffscreenView::StartAdvance(const Vireo::AdvanceParams* p)
{
    const double distance = p->distance;
    return Start(p->duration, [distance](double u, CameraPose& pose) {
        shift(pose, pose.View().Normalized() * (distance * Vireo::Smoothstep(0.0, 1.0, u)));
    });
}

bool OffscreenView::StartMotion23(const Vireo::Motion23Params* p)
{
    // Selector 0 moves in for a positive rate, other selectors move out: from 100 units away, a
    // rate of 0.25 ends at 75 or at 125.
    const double rate = p->selector == 0 ? p->rate : -p->rate;
    return Start(p->duration, [rate](double u, CameraPose& pose) {
        // Never onto or through the pivot.
        const double keep = std::max(0.05, 1.0 - rate * Vireo::Smoothstep(0.0, 1.0, u));
        const Vector3 offset = pose.pivot + (pose.eye - pose.pivot) * keep - pose.eye;
        // Eye and target move alike, so the view direction holds; the pivot stays, since the
        // distance is measured from it.
        pose.eye += offset;
        pose.target += offset;
    });
}

bool OffscreenView::StartMotion45(const Vireo::Motion45Params* p)
{
    // Extent 40 and ratio 0.5 give a rise of 20 for selector 1 and a drop of 20 for other values.
    const double rise = (p->selector == 1 ? 1.0 : -1.0) * p->extent * p->ratio;
    return Start(p->duration, [rise](double u, CameraPose& pose) {
        shift(pose, Vector3(0.0, 0.0, rise * Vireo::Smoothstep(0.0, 1.0, u)));
    });
}

bool OffscreenView::StartMotion01(const Vireo::Motion01Params* p)
{
    const double distance = (p->selector == 1 ? -1.0 : 1.0) * p->parameter;
    return Start(p->duration, [distance](double u, CameraPose& pose) {
        // Looking along (0, 1, 0) with up (0, 0, 1), the side is (1, 0, 0), the camera's right;
        // selector 1 turns a positive parameter to the left.
        const Vector3 side = pose.View().Cross(pose.up).Normalized();
        shift(pose, side * (distance * Vireo::Smoothstep(0.0, 1.0, u)));
    });
}

} // namespace ymr::host
