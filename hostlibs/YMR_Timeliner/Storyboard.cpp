#include "YMR_Timeliner/Storyboard.h"

#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Timeliner/TimelineRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvo {

namespace {

TimelineRenderer::ViewPoint viewOf(const Vireo::CameraPose& pose)
{
    TimelineRenderer::ViewPoint v;
    v.eye = {{pose.eye.x, pose.eye.y, pose.eye.z}};
    v.lookAt = {{pose.target.x, pose.target.y, pose.target.z}};
    v.up = {{pose.up.x, pose.up.y, pose.up.z}};
    return v;
}

// The camera of a recorded walk t seconds into it, between the two keys around t: the first key
// at or after t and the one before it. A recording's keys come in time order, so a binary search
// finds them: a recording may hold a million keys, and an export asks for every frame.
Vireo::CameraPose recordedPoseAt(const Vireo::Shot& shot, double t)
{
    const auto& keys = shot.recordedKeys;
    if (keys.empty()) {
        return shot.pose;
    }
    if (t <= keys.front().time) {
        return keys.front().pose;
    }
    const auto after =
        std::lower_bound(keys.begin() + 1, keys.end(), t,
                         [](const Vireo::RecordedCameraKey& k, double time) { return k.time < time; });
    if (after == keys.end()) {
        return keys.back().pose;
    }
    const Vireo::RecordedCameraKey& b = *after;
    const Vireo::RecordedCameraKey& a = *(after - 1);
    const double span = b.time - a.time;
    const double u = span > 0.0 ? (t - a.time) / span : 1.0;
    Vireo::CameraPose pose = b.pose;
    pose.eye = Vireo::Lerp(u, a.pose.eye, b.pose.eye);
    pose.target = Vireo::Lerp(u, a.pose.target, b.pose.target);
    pose.up = Vireo::Lerp(u, a.pose.up, b.pose.up);
    return pose;
}

bool playsOnPath(const Vireo::Sequence& sequence)
{
    return sequence.GetPathMode() == Vireo::Sequence::kPathMode && sequence.HasPath() &&
           sequence.GetPath()->IsValid();
}

// Where each shot's stretch of the storyboard's clock begins and ends.
std::vector<std::pair<double, double>> shotSpans(const Vireo::Sequence& sequence)
{
    std::vector<std::pair<double, double>> spans;
    spans.reserve(sequence.GetShotCount());
    const bool onPath = playsOnPath(sequence);
    double start = 0.0;
    for (size_t i = 0; i < sequence.GetShotCount(); ++i) {
        double s = start, e = start;
        if (onPath) {
            sequence.GetPath()->GetKeySpan(static_cast<int>(i), s, e);
        } else {
            const Vireo::Shot* shot = sequence.GetShot(i);
            e = s + std::max(0.0, shot->duration) + std::max(0.0, shot->pauseTime);
        }
        spans.emplace_back(s, e);
        start = e;
    }
    return spans;
}

} // namespace

Storyboard::Storyboard() : m_sequence(std::make_unique<Vireo::Sequence>()) {}

Storyboard::Storyboard(const std::wstring& name) : Storyboard()
{
    m_name = name;
}

Storyboard::~Storyboard() = default;

bool Storyboard::isEmpty() const
{
    return m_sequence->IsEmpty();
}

double Storyboard::getDuration() const
{
    return m_sequence->GetDuration();
}

void Storyboard::addItem(std::shared_ptr<StoryboardItem> item)
{
    if (item) {
        m_items.push_back(std::move(item));
    }
}

void Storyboard::render(TimelineRenderer& renderer, double t) const
{
    Clock(*this).render(renderer, t);
}

Storyboard::Clock::Clock(const Storyboard& storyboard)
    : m_storyboard(storyboard), m_empty(storyboard.isEmpty()), m_duration(storyboard.getDuration()),
      m_onPath(playsOnPath(*storyboard.m_sequence))
{
    if (m_empty) {
        return;
    }
    m_spans = shotSpans(*storyboard.m_sequence);
    m_endsSoFar.reserve(m_spans.size());
    double latest = -std::numeric_limits<double>::infinity();
    for (const auto& span : m_spans) {
        latest = std::isnan(latest) || std::isnan(span.second) ? std::numeric_limits<double>::quiet_NaN()
                                                               : std::max(latest, span.second);
        m_endsSoFar.push_back(latest);
    }
}

void Storyboard::Clock::render(TimelineRenderer& renderer, double t) const
{
    if (m_empty || t < 0.0 || t > m_duration) {
        return;
    }
    const Vireo::Sequence& seq = *m_storyboard.m_sequence;
    const auto& spans = m_spans;
    // The first shot that has not ended at t (t is before its end, or its end is NaN), the last
    // one when all before it have: the first shot whose latest end so far has not passed either.
    const auto last = m_endsSoFar.end() - 1;
    const size_t current =
        size_t(std::partition_point(m_endsSoFar.begin(), last, [t](double end) { return t >= end; }) -
               m_endsSoFar.begin());
    const Vireo::Shot& shot = *seq.GetShot(current);

    Vireo::Vector3 position, viewVector, up;
    if (m_onPath && seq.GetPath()->Evaluate(t, position, viewVector, up)) {
        TimelineRenderer::ViewPoint v;
        v.eye = {{position.x, position.y, position.z}};
        v.lookAt = {{position.x + viewVector.x, position.y + viewVector.y, position.z + viewVector.z}};
        v.up = {{up.x, up.y, up.z}};
        renderer.setView(v);
    } else if (shot.type == Vireo::Shot::kTypeRecordedPath) {
        renderer.setView(viewOf(recordedPoseAt(shot, t - spans[current].first)));
    } else {
        renderer.setView(viewOf(shot.pose));
    }

    // The fades of playback: into each shot from its own level, out of it towards the next
    // shot's level.
    float half = 0.0f, level = 0.0f;
    shot.GetTransition(half, level);
    const double elapsed = t - spans[current].first;
    float opacity = 0.0f;
    if (half > 0.0f && elapsed < half) {
        opacity = 1.0f - float(elapsed) / half;
    } else if (const Vireo::Shot* next = seq.GetShot(current + 1)) {
        float nextHalf = 0.0f;
        next->GetTransition(nextHalf, level);
        const double remaining = spans[current].second - t;
        if (nextHalf > 0.0f && remaining >= 0.0 && remaining < nextHalf) {
            opacity = 1.0f - float(remaining) / nextHalf;
        }
    }
    if (opacity > 0.0f) {
        const auto c = static_cast<uint8_t>(level >= 1.0f ? 255 : 0);
        renderer.setFade({{c, c, c}}, opacity);
    }
}

} // namespace kvo
