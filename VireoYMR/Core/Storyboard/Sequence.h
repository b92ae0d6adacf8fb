#pragma once
// An ordered list of shots, owned by the sequence. In path mode (the default) the shots are the
// keys of one smooth camera path, rebuilt after every structural change; the sequence and each
// of its shots then hold the same path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vireo {

class CameraPath;
class Shot;

class Sequence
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

    // Takes ownership and appends (in path mode the shot becomes a path key); returns the former
    // count.
    std::size_t AppendShot(Shot* shot);
    // Takes ownership and inserts before index (appends as AppendShot when index is past the end).
    void InsertShot(std::size_t index, Shot* shot);
    // Moves (or inserts) shot in front of before (null: to the end). A before that is not in the
    // sequence leaves the shot out of it, in the caller's hands; moving a shot in front of
    // itself changes nothing.
    void MoveShot(Shot* shot, Shot* before);
    // Hands the shot back to the caller; null when absent.
    Shot* RemoveShot(Shot* shot);
    // Removes and destroys the shot; false when absent.
    bool DeleteShot(Shot* shot);

    int32_t GetPathMode() const { return m_pathMode; }
    void SetPathMode(int32_t mode) { m_pathMode = mode; }
    bool HasPath() const { return m_path != nullptr; }
    const std::shared_ptr<CameraPath>& GetPath() const { return m_path; }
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
