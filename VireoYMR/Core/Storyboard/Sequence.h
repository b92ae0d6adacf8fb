#pragma once
// An ordered list of shots, owned by the sequence. In path mode (the default) the shots are the
// keys of one smooth camera path, rebuilt after every structural change; the sequence and each
// of its shots then hold the same path.

#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vireo {

class CameraPath;
class Shot;

class VIREO_YMR_EXPORT Sequence
{
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static constexpr int32_t kPathMode = 1;

    Sequence() = default;
    // Destroys the shots.
    ~Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    std::size_t GetShotCount() const { return m_shots.size(); }
    bool IsEmpty() const { return m_shots.empty(); }
    // Null when out of range.
    Shot* GetShot(std::size_t index) const;
    Shot* GetFirstShot() const { return GetShot(0); }
    // npos when absent.
    std::size_t IndexOfShot(const Shot* shot) const;
    bool ContainsShot(const Shot* shot) const { return IndexOfShot(shot) != npos; }
    // The first shot of exactly that name, or null.
    Shot* FindShot(const std::wstring& name) const;

    // The shot operations below refuse a null shot (changing nothing), so that every slot holds
    // a shot.
    // Takes ownership and appends (in path mode the shot becomes a path key); returns the former
    // count, or npos for a null shot.
    std::size_t AppendShot(Shot* shot);
    // Takes ownership of each and appends them in order (path keys in path mode), with one
    // rebuild of the path for all of them; null entries are passed over.
    void AppendShots(const std::vector<Shot*>& shots);
    // Takes ownership and inserts before index (appends as AppendShot when index is past the end).
    void InsertShot(std::size_t index, Shot* shot);
    // Moves (or inserts) shot in front of before (null: to the end). A before that is not in the
    // sequence, or the shot itself, changes nothing.
    void MoveShot(Shot* shot, Shot* before);
    // Hands the shot back to the caller; null when absent.
    Shot* RemoveShot(Shot* shot);
    // Removes and destroys the shot; false when absent.
    bool DeleteShot(Shot* shot);

    int32_t GetPathMode() const { return m_pathMode; }
    void SetPathMode(int32_t mode) { m_pathMode = mode; }
    bool HasPath() const { return m_path != nullptr; }
    const std::shared_ptr<CameraPath>& GetPath() const { return m_path; }
    // Seconds the sequence plays: in path mode the path's duration (0 before a path has two
    // keys), otherwise the sum of the shots' durations and pauses.
    double GetDuration() const;
    // Stretches every shot's duration, pause and transition time by newDuration / GetDuration()
    // and divides set speeds by it (an unset speed stays unset), then rebuilds the path. False,
    // changing nothing, when the sequence has no duration to stretch or newDuration is not a
    // positive number.
    bool ScaleToDuration(double newDuration);
    // In path mode: a new path through the shots' poses, their keys' computed speed and duration
    // written back by each shot's timing mode.
    void RebuildPath();

    std::wstring name;

private:
    std::vector<Shot*> m_shots;
    int32_t m_pathMode = kPathMode;
    std::shared_ptr<CameraPath> m_path;
};

} // namespace Vireo
