#pragma once
// The storyboard panel's images: the 52 panel images by resource id, the thumbnails and name
// labels of sequences and shots (cached by object address, made through the renderer), the two
// walk-recording icons and the tooltip texts from the host's strings.

#include <array>
#include <map>
#include <memory>
#include <string>

namespace Vireo {

class Icon2D;
class ResourceIcon2D;
class Sequence;
class Shot;
class Storyboard;
struct Rect;

class StoryboardIcons
{
public:
    // Creates the panel images.
    explicit StoryboardIcons(Storyboard& panel);
    // Releases the cached and walk icons.
    ~StoryboardIcons();
    StoryboardIcons(const StoryboardIcons&) = delete;
    StoryboardIcons& operator=(const StoryboardIcons&) = delete;

    // The panel image of a resource id (102-154 but 115), or null.
    ResourceIcon2D* Get(int id) const;

    // The walk icons and tooltip texts from the renderer's host strings (none without one).
    void LoadHostResources();
    void ReleaseWalkIcons();
    Icon2D* GetWalkIcon(int i) const { return m_walkIcons[i]; }
    // Tooltip text number 1-18 as the host's table lists them; 18 is the empty one.
    const std::wstring& GetToolTipText(int number) const { return m_toolTips[std::size_t(number - 1)]; }
    bool HasToolTips() const { return !m_toolTips[0].empty(); }

    // Cached icons, null when none.
    Icon2D* GetShotThumbnail(const Shot* shot) const;
    Icon2D* GetShotLabel(const Shot* shot) const;
    Icon2D* GetSequenceThumbnail(const Sequence* sequence) const;
    Icon2D* GetSequenceLabel(const Sequence* sequence) const;
    // The cached icon of a tile, made when missing (a sequence's from its first shot), placed on
    // the tile; null when none can be made, to be tried again at the next layout.
    Icon2D* SequenceThumbnailFor(Sequence* sequence, const Rect& tile);
    Icon2D* SequenceLabelFor(Sequence* sequence, const Rect& tile);
    Icon2D* ShotThumbnailFor(Shot* shot, const Rect& tile);
    Icon2D* ShotLabelFor(Shot* shot, const Rect& tile);
    // Render the shot's thumbnail or label anew; the old one goes only when a new one was made.
    void RenderShotThumbnail(Shot* shot);
    void RenderShotLabel(Shot* shot);

    // Forgetting releases the icon through the renderer.
    void ForgetShot(const Shot* shot);
    void ForgetSequenceThumbnail(const Sequence* sequence);
    void ForgetSequenceLabel(const Sequence* sequence);
    // Forgets every cached thumbnail and label.
    void Clear();
    // Through the renderer that made it, or deleted when there is none any more; icon becomes null.
    void Release(Icon2D*& icon);

private:
    using Cache = std::map<const void*, Icon2D*>;
    void Forget(Cache& cache, const void* key);
    void Store(Cache& cache, const void* key, Icon2D* icon);

    Storyboard& m_panel;
    std::array<std::unique_ptr<ResourceIcon2D>, 53> m_icons; // ids 102-154
    Cache m_sequenceLabels;
    Cache m_sequenceThumbnails;
    Cache m_shotThumbnails;
    Cache m_shotLabels;
    Icon2D* m_walkIcons[2] = {nullptr, nullptr};
    std::array<std::wstring, 18> m_toolTips;
};

} // namespace Vireo
