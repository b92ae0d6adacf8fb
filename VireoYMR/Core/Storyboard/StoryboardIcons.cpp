/*
 * Owns the panel's pictures and tooltip texts. The fixed panel images are made once in the
 * constructor, while thumbnails and labels are made through the renderer when the layout first
 * asks for them and are then kept in four maps keyed by object address. A cached picture does not
 * follow later changes to its shot or sequence: it must be rendered anew or forgotten. Entries
 * must also be forgotten when their object is deleted, since a new object at the same address
 * would inherit the old picture.
 */
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"

#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Render/ResourceIcon2D.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"

namespace Vireo {

namespace {

// This id lies inside the range but gets no image, so its slot stays null and Get returns null for
// it.
constexpr int kUnusedIconId = 115;
constexpr int kWalkIconStrings[2] = {10, 35};
constexpr int kFirstToolTipString = 76; // 76-92 are the first 17 tooltip texts
// Font size of the sequence and shot name labels.
constexpr float kLabelFontSize = 10.0f;
// Moves thumbnails below the tile's centre to clear the label. On a shot tile the thumbnail's top
// is at 9.5 - 22.5 = -13 and the label's bottom at -24 + 8 = -16, which leaves 3 between them; a
// sequence tile gives -45 and -48.
constexpr double kThumbnailOffsetY = 9.5;

Icon2D* lookup(const std::map<const void*, Icon2D*>& cache, const void* key)
{
    // Uses find because operator[] would add a null entry for each missing key.
    const auto it = cache.find(key);
    return it == cache.end() ? nullptr : it->second;
}

} // namespace

StoryboardIcons::StoryboardIcons(Storyboard& panel) : m_panel(panel)
{
    // Ties the id range to the fixed size of m_icons; a changed range fails to compile instead of
    // indexing past the array.
    static_assert(Storyboard::kLastIconId - Storyboard::kFirstIconId + 1 == 53, "panel image ids");
    for (int id = Storyboard::kFirstIconId; id <= Storyboard::kLastIconId; ++id) {
        if (id != kUnusedIconId) {
            m_icons[std::size_t(id - Storyboard::kFirstIconId)] = std::make_unique<ResourceIcon2D>(id);
        }
    }
}

// Both calls ask the panel for its renderer, so the panel must still be able to answer while this
// object is destroyed.
StoryboardIcons::~StoryboardIcons()
{
    Clear();
    ReleaseWalkIcons();
}

ResourceIcon2D* StoryboardIcons::Get(int id) const
{
    if (id < Storyboard::kFirstIconId || id > Storyboard::kLastIconId) {
        return nullptr;
    }
    return m_icons[std::size_t(id - Storyboard::kFirstIconId)].get();
}

void StoryboardIcons::LoadHostResources()
{
    Renderer* renderer = m_panel.GetRenderer();
    if (!renderer) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        // Releasing first lets this method run again without leaking the earlier icons.
        Release(m_walkIcons[i]);
        m_walkIcons[i] = renderer->ResolveResourceString(kWalkIconStrings[i]);
    }
    // Fills slots 0 to 16. Slot 17, which is text number 18, is not written and so stays empty.
    for (int i = 0; i < 17; ++i) {
        m_toolTips[std::size_t(i)] = renderer->GetResourcePath(kFirstToolTipString + i);
    }
}

void StoryboardIcons::ReleaseWalkIcons()
{
    for (Icon2D*& icon : m_walkIcons) {
        Release(icon);
    }
}

// Takes the caller's own pointer by reference and nulls it, so a second release of the same slot
// does nothing.
void StoryboardIcons::Release(Icon2D*& icon)
{
    if (!icon) {
        return;
    }
    if (Renderer* renderer = m_panel.GetRenderer()) {
        renderer->ReleaseIcon(&icon);
    } else {
        delete icon; // made by a renderer that is gone: nobody else can free it
    }
    icon = nullptr;
}

void StoryboardIcons::Forget(Cache& cache, const void* key)
{
    const auto it = cache.find(key);
    if (it != cache.end()) {
        // The icon must go before the entry, because it->second lives inside the entry.
        Release(it->second);
        cache.erase(it);
    }
}

void StoryboardIcons::Store(Cache& cache, const void* key, Icon2D* icon)
{
    // A failed render arrives as null and leaves the old picture in place. Otherwise the old icon
    // is released first, since overwriting the pointer would leak it.
    if (icon) {
        Forget(cache, key);
        cache[key] = icon;
    }
}

void StoryboardIcons::Clear()
{
    for (Cache* cache : {&m_sequenceThumbnails, &m_sequenceLabels, &m_shotThumbnails, &m_shotLabels}) {
        for (auto& entry : *cache) {
            Release(entry.second);
        }
        cache->clear();
    }
}

Icon2D* StoryboardIcons::GetShotThumbnail(const Shot* shot) const
{
    return lookup(m_shotThumbnails, shot);
}

Icon2D* StoryboardIcons::GetShotLabel(const Shot* shot) const
{
    return lookup(m_shotLabels, shot);
}

Icon2D* StoryboardIcons::GetSequenceThumbnail(const Sequence* sequence) const
{
    return lookup(m_sequenceThumbnails, sequence);
}

Icon2D* StoryboardIcons::GetSequenceLabel(const Sequence* sequence) const
{
    return lookup(m_sequenceLabels, sequence);
}

// The new icon is not positioned here; ShotThumbnailFor does that when the layout next asks for
// it.
void StoryboardIcons::RenderShotThumbnail(Shot* shot)
{
    if (Renderer* renderer = m_panel.GetRenderer(); renderer && shot) {
        Store(m_shotThumbnails, shot,
              renderer->CreateThumbnail(Storyboard::kThumbnailWidth, Storyboard::kThumbnailHeight,
                                        &shot->pose));
    }
}

void StoryboardIcons::RenderShotLabel(Shot* shot)
{
    if (Renderer* renderer = m_panel.GetRenderer(); renderer && shot) {
        Store(m_shotLabels, shot, renderer->CreateTextIcon(shot->name.c_str(), kLabelFontSize, 64, 16));
    }
}

// The pointer serves as a key alone and is not followed.
void StoryboardIcons::ForgetShot(const Shot* shot)
{
    Forget(m_shotThumbnails, shot);
    Forget(m_shotLabels, shot);
}

void StoryboardIcons::ForgetSequenceThumbnail(const Sequence* sequence)
{
    Forget(m_sequenceThumbnails, sequence);
}

void StoryboardIcons::ForgetSequenceLabel(const Sequence* sequence)
{
    Forget(m_sequenceLabels, sequence);
}

Icon2D* StoryboardIcons::SequenceThumbnailFor(Sequence* sequence, const Rect& tile)
{
    // operator[] adds a null entry when there is none, and the reference then writes the new icon
    // straight into the map. If nothing could be made, the entry is erased again below and the
    // reference must not be used after that.
    Icon2D*& cached = m_sequenceThumbnails[sequence];
    Renderer* renderer = m_panel.GetRenderer();
    if (!cached && renderer && sequence->GetFirstShot()) {
        cached =
            renderer->CreateThumbnail(Storyboard::kSequenceThumbnailWidth,
                                      Storyboard::kSequenceThumbnailHeight, &sequence->GetFirstShot()->pose);
    }
    if (!cached) {
        m_sequenceThumbnails.erase(sequence); // retried at the next layout
        return nullptr;
    }
    // Placed on each call, cached or new, because the tile may have moved since. The sizes are
    // half extents: 62 by 54.5 gives a picture 124 wide and 109 high.
    cached->SetRect(tile.centerX, tile.centerY + kThumbnailOffsetY, 62, 54.5);
    return cached;
}

Icon2D* StoryboardIcons::SequenceLabelFor(Sequence* sequence, const Rect& tile)
{
    Icon2D*& cached = m_sequenceLabels[sequence];
    Renderer* renderer = m_panel.GetRenderer();
    // The label needs just the name, yet it waits for a first shot as the thumbnail does. After a
    // rename the old text stays until ForgetSequenceLabel is called.
    if (!cached && renderer && sequence->GetFirstShot()) {
        cached = renderer->CreateTextIcon(sequence->name.c_str(), kLabelFontSize, 128, 16);
    }
    if (!cached) {
        m_sequenceLabels.erase(sequence);
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY - 56, 64, 8);
    return cached;
}

Icon2D* StoryboardIcons::ShotThumbnailFor(Shot* shot, const Rect& tile)
{
    Icon2D*& cached = m_shotThumbnails[shot];
    Renderer* renderer = m_panel.GetRenderer();
    if (!cached && renderer) {
        cached =
            renderer->CreateThumbnail(Storyboard::kThumbnailWidth, Storyboard::kThumbnailHeight, &shot->pose);
    }
    if (!cached) {
        m_shotThumbnails.erase(shot);
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY + kThumbnailOffsetY, 30, 22.5);
    return cached;
}

Icon2D* StoryboardIcons::ShotLabelFor(Shot* shot, const Rect& tile)
{
    Icon2D*& cached = m_shotLabels[shot];
    Renderer* renderer = m_panel.GetRenderer();
    if (!cached && renderer) {
        cached = renderer->CreateTextIcon(shot->name.c_str(), kLabelFontSize, 64, 16);
    }
    if (!cached) {
        m_shotLabels.erase(shot);
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY - 24, 32, 8);
    return cached;
}

} // namespace Vireo
