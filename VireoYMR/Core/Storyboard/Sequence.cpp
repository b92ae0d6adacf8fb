#include "VireoYMR/Core/Storyboard/Sequence.h"

#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

#include <algorithm>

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

std::size_t Sequence::AppendShot(Shot* shot)
{
    const std::size_t count = m_shots.size();
    if (m_pathMode == kPathMode && shot) {
        shot->type = Shot::kTypePathKey;
    }
    m_shots.push_back(shot);
    RebuildPath();
    return count;
}

void Sequence::InsertShot(std::size_t index, Shot* shot)
{
    if (index >= m_shots.size()) {
        AppendShot(shot);
        return;
    }
    m_shots.insert(m_shots.begin() + std::ptrdiff_t(index), shot);
    RebuildPath();
}

void Sequence::MoveShot(Shot* shot, Shot* before)
{
    if (shot == before) {
        return;
    }
    const std::size_t at = IndexOfShot(shot);
    if (at != npos) {
        m_shots.erase(m_shots.begin() + std::ptrdiff_t(at));
        RebuildPath();
    }
    if (!before) {
        m_shots.push_back(shot);
    } else {
        const std::size_t to = IndexOfShot(before);
        if (to != npos) {
            m_shots.insert(m_shots.begin() + std::ptrdiff_t(to), shot);
        }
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
    delete shot;
    return true;
}

void Sequence::RebuildPath()
{
    if (m_pathMode != kPathMode) {
        return;
    }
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
