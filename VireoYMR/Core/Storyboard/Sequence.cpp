/*
 * Keeps the list of owned shots and, in path mode, the camera path through them. Operations that
 * change the list or stretch its times end in RebuildPath, which turns the shots into path keys in
 * list order and writes computed speeds and durations back into them. Timing thus flows both ways:
 * the shots feed the path, and GetDuration then reads the path instead of the shots. Shots are
 * found by address, so equal contents do not make two shots the same.
 */
#include "VireoYMR/Core/Storyboard/Sequence.h"

#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

#include <algorithm>
#include <cmath>

namespace Vireo {

Sequence::~Sequence()
{
    for (Shot* shot : m_shots) {
        delete shot;
    }
}

Shot* Sequence::GetShot(std::size_t index) const
{
    return index < m_shots.size() ? m_shots[index] : nullptr;
}

std::size_t Sequence::IndexOfShot(const Shot* shot) const
{
    const auto it = std::find(m_shots.begin(), m_shots.end(), shot);
    return it == m_shots.end() ? npos : std::size_t(it - m_shots.begin());
}

Shot* Sequence::FindShot(const std::wstring& shotName) const
{
    for (Shot* shot : m_shots) {
        if (shot && shot->name == shotName) {
            return shot;
        }
    }
    return nullptr;
}

void Sequence::AppendShots(const std::vector<Shot*>& shots)
{
    // Null entries are skipped below, so this may reserve slightly more than is used.
    m_shots.reserve(m_shots.size() + shots.size());
    for (Shot* shot : shots) {
        if (!shot) {
            continue;
        }
        if (m_pathMode == kPathMode) {
            shot->type = Shot::kTypePathKey;
        }
        m_shots.push_back(shot);
    }
    RebuildPath();
}

std::size_t Sequence::AppendShot(Shot* shot)
{
    if (!shot) {
        return npos;
    }
    // The count before the push is also the index the new shot gets.
    const std::size_t count = m_shots.size();
    if (m_pathMode == kPathMode) {
        shot->type = Shot::kTypePathKey;
    }
    m_shots.push_back(shot);
    RebuildPath();
    return count;
}

void Sequence::InsertShot(std::size_t index, Shot* shot)
{
    if (!shot) {
        return;
    }
    if (index >= m_shots.size()) {
        AppendShot(shot);
        return;
    }
    m_shots.insert(m_shots.begin() + std::ptrdiff_t(index), shot);
    RebuildPath();
}

void Sequence::MoveShot(Shot* shot, Shot* before)
{
    // A shot moved in front of one that is elsewhere would drop out of every sequence, owned by
    // nobody: it stays where it is.
    if (!shot || shot == before || (before && !ContainsShot(before))) {
        return;
    }
    // The shot is taken out before the index of before is looked up, because the removal shifts
    // later shots. Moving A before C in A B C leaves B C, where C is at 1, giving B A C; the
    // earlier index 2 would give B C A. A shot that was absent is simply inserted, and the
    // sequence then owns it.
    const std::size_t at = IndexOfShot(shot);
    if (at != npos) {
        m_shots.erase(m_shots.begin() + std::ptrdiff_t(at));
        RebuildPath();
    }
    if (!before) {
        m_shots.push_back(shot);
    } else {
        m_shots.insert(m_shots.begin() + std::ptrdiff_t(IndexOfShot(before)), shot);
    }
    RebuildPath();
}

Shot* Sequence::RemoveShot(Shot* shot)
{
    const std::size_t at = IndexOfShot(shot);
    if (at == npos) {
        return nullptr;
    }
    m_shots.erase(m_shots.begin() + std::ptrdiff_t(at));
    RebuildPath();
    return shot;
}

bool Sequence::DeleteShot(Shot* shot)
{
    if (!RemoveShot(shot)) {
        return false;
    }
    // By now the path has been rebuilt without the shot.
    delete shot;
    return true;
}

double Sequence::GetDuration() const
{
    if (m_pathMode == kPathMode) {
        // Until the first rebuild there is no path, and the duration is 0.
        return m_path ? m_path->GetDuration() : 0.0;
    }
    double total = 0.0;
    for (const Shot* shot : m_shots) {
        total += shot->duration + shot->pauseTime;
    }
    return total;
}

bool Sequence::ScaleToDuration(double newDuration)
{
    const double current = GetDuration();
    // The negated comparison also refuses NaN, and the lower bound on current keeps the division
    // below from blowing up.
    if (current < 1e-10 || !(newDuration > 0.0) || !std::isfinite(newDuration)) {
        return false;
    }
    // Going from 8 to 4 seconds gives f = 0.5: a duration of 2 becomes 1 and a speed of 3 becomes
    // 6. The unset mark must not be scaled, or it would pass for a real speed.
    const double f = newDuration / current;
    for (Shot* shot : m_shots) {
        shot->duration *= f;
        shot->pauseTime *= f;
        shot->transitionTime *= f;
        if (shot->speed != Shot::kUnsetSpeed) {
            shot->speed *= 1.0 / f;
        }
    }
    RebuildPath();
    return true;
}

void Sequence::RebuildPath()
{
    if (m_pathMode != kPathMode) {
        return;
    }
    // A new object is made rather than the old one changed, so a holder of the earlier path keeps
    // it as it was.
    m_path = std::make_shared<CameraPath>();
    std::vector<PathKey> keys;
    keys.reserve(m_shots.size());
    for (std::size_t i = 0; i < m_shots.size(); ++i) {
        Shot* shot = m_shots[i];
        PathKey key;
        key.position = shot->pose.eye;
        key.viewVector = shot->pose.View();
        key.up = shot->pose.up;
        key.orientationMode = shot->orientationMode;
        key.duration = shot->duration;
        key.speed = shot->speed;
        key.pauseTime = shot->pauseTime;
        key.timingMode = shot->timingMode;
        keys.push_back(key);
        shot->path = m_path;
        shot->pathIndex = int32_t(i);
    }
    m_path->SetKeys(std::move(keys));
    // This needs a second pass because the values are read from the path after SetKeys has
    // received all the keys. A shot with a given speed keeps it and gets a duration, one with a
    // given duration gets a speed, and other timing modes get both. Shot i matches key i, since
    // the first pass adds one key per shot.
    for (std::size_t i = 0; i < m_shots.size(); ++i) {
        Shot* shot = m_shots[i];
        const int index = int(i);
        if (shot->timingMode != PathKey::SpeedGiven) {
            shot->speed = m_path->GetKeySpeed(index);
        }
        if (shot->timingMode != PathKey::DurationGiven) {
            shot->duration = m_path->GetKeyDuration(index, false);
        }
    }
}

} // namespace Vireo
