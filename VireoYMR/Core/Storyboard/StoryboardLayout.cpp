/*
 * Places the storyboard's tiles for the current viewport, scrolls and selections, and builds the
 * ghost copies shown during a drag. An empty sequence strip is the signal to lay out anew: Refresh
 * calls Relayout, which runs LayoutModel per model, which runs LayoutSequence per sequence and, in
 * editing mode, once more for the add tile. The position passes between the last two through
 * m_layoutX and m_layoutY, so each must be set before the call. Icons obtained from
 * StoryboardIcons are not released here, while the two ghosts own theirs.
 */
#include "VireoYMR/Core/Storyboard/StoryboardLayout.h"

#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/DynamicIcon2D.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardHover.h"
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"
#include "VireoYMR/Core/Storyboard/StoryboardInput.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

#include <algorithm>

namespace Vireo {

namespace {

// A sequence tile is 128 wide and a shot tile 64; both steps add a gap of 6.
constexpr double kSequenceStep = 134.0; // tile and gap
constexpr double kShotStep = 70.0;
constexpr int kStackStep = 5;     // pixels between stacked sequence tiles
constexpr int kShotStackStep = 3; // between stacked shot tiles
constexpr double kGhostThumbnailOffsetY = 9.5;

// A ghost's copy of a tile's icon: the same texture, at the pointer.
Icon2D* ghostIcon(const Icon2D* source, double x, double y)
{
    if (!source) {
        return nullptr;
    }
    // Any other kind of icon gives a ghost with texture id 0 and flag 0. The caller owns the
    // result.
    const auto* dynamic = dynamic_cast<const DynamicIcon2D*>(source);
    auto* icon = new DynamicIcon2D(dynamic ? dynamic->GetTextureId() : 0);
    icon->flag = dynamic ? dynamic->flag : 0;
    icon->SetRect(source->GetRect());
    icon->SetCenter(x, y);
    return icon;
}

} // namespace

StoryboardLayout::~StoryboardLayout()
{
    DropGhostIcons(m_sequenceDragGhost);
    DropGhostIcons(m_shotDragGhost);
}

// Counts the call even while the panel is hidden; the emptied strip then makes the next visible
// Refresh lay out.
void StoryboardLayout::Invalidate()
{
    ++m_invalidations;
    m_sequenceTiles.clear();
    Refresh();
}

void StoryboardLayout::Refresh()
{
    if (!m_panel.IsVisible()) {
        return;
    }
    const bool laidOut = Relayout();
    // Update stands first so that || cannot skip it: the hover must be brought up to date with the
    // new tiles even when the layout alone calls for a redraw.
    if ((m_panel.GetHover().Update() || laidOut) && m_panel.GetCameraController()) {
        m_panel.GetCameraController()->Redraw();
    }
}

bool StoryboardLayout::Relayout()
{
    // During a tile drag the ghost follows the pointer: every refresh is a new layout.
    const StoryboardInput& input = m_panel.GetInput();
    if (input.GetDraggedShot() || input.GetDraggedSequence()) {
        m_sequenceTiles.clear();
    }
    if (!m_sequenceTiles.empty()) {
        return false;
    }
    // Both strips must start empty, because the layout appends to them and LayoutSequence reads
    // their emptiness as the start of a pass. This also removes old ghost copies before
    // MakeDragGhost deletes their icons.
    m_shotTiles.clear();
    bool fresh = false;
    for (StoryboardModel* model : m_panel.Models()) {
        fresh = LayoutModel(model) || fresh;
    }
    return fresh;
}

void StoryboardLayout::Reset()
{
    m_sequenceScroll = 0;
    m_shotScroll = 0;
    m_sequenceTiles.clear();
    m_shotTiles.clear();
    m_selectedSequenceTile = -1;
    m_selectedSequence.clear();
    m_selectedShot.clear();
}

// The lower bound lets the last sequence reach the left stack. With five sequences it is -(128 * 4
// - 20 + 24) = -516, and the last tile, 4 * 134 = 536 further on, lands 20 pixels from the strip's
// left edge, the stack's fifth slot.
void StoryboardLayout::ClampSequenceScroll()
{
    const StoryboardModel* model = m_panel.GetModel();
    const int n = model ? int(model->GetSequenceCount()) : 0;
    const int m = n - 1;
    const int lower = -(128 * (n - std::min(n, 1)) - kStackStep * std::clamp(m, 0, 4) + 6 * std::max(m, 0));
    const int upper = m_panel.GetViewportWidth() - 32 - 128 * std::min(n, 1) - 6 * std::max(m, 0);
    // std::clamp needs ordered bounds, and a narrow viewport can put upper below lower.
    m_sequenceScroll = std::min(std::max(m_sequenceScroll, lower), upper); // upper wins when they cross
}

bool StoryboardLayout::LayoutModel(StoryboardModel* model)
{
    const std::size_t n = model->GetSequenceCount();
    m_selectedSequenceTile = -1;
    const double leftEdge = m_panel.GetMarginLeft() + 15;
    double x = m_panel.GetMarginLeft() + m_sequenceScroll + 15;
    const double y = m_panel.GetMarginTop() + 15;
    const int viewportWidth = m_panel.GetViewportWidth();
    m_layoutX = x;
    m_layoutY = y;
    int left = 0;
    int right = 0;
    bool fresh = false;
    for (std::size_t i = 0; i < n; ++i) {
        m_layoutX = x;
        m_layoutY = y;
        int side = 0;
        // The limit grows as fewer tiles remain, which fans out the right stack: in a viewport
        // 1000 wide the last five sequences have limits of 815, 820, 825, 830 and 835.
        const double limit = viewportWidth - 160 - kStackStep * std::min(int(n - i), 5);
        // Compares x with the left stack's next slot. With the left edge at 15 and a scroll of
        // -300, tiles at -285, -151 and -17 go to 15, 20 and 25, and the fourth stays at 117. From
        // the fifth stacked tile on they share one slot.
        if (leftEdge + kStackStep * std::min(left, 4) >= x) {
            ++left;
            side = -1;
            m_layoutX = leftEdge + kStackStep * std::min(left - 1, 4);
        } else if (x > limit) {
            ++right;
            side = 1;
            m_layoutX = std::max(leftEdge + kStackStep * std::min(right, 5), limit);
        }
        fresh = LayoutSequence(model, model->GetSequence(i), side) || fresh;
        if (!m_sequenceTiles.empty() && m_sequenceTiles.back().selected) {
            m_selectedSequenceTile = int32_t(i);
        }
        x += kSequenceStep; // the unstacked position moves on whatever the stacking did
    }
    if (m_panel.GetMode() == Storyboard::Editing) {
        if (n > 0) {
            // Steps on from where the last tile was really placed, stacked or not, rather than
            // from x.
            m_layoutX += kSequenceStep;
        } else {
            m_layoutX = std::min(std::max(m_layoutX, leftEdge), double(viewportWidth - 32));
        }
        fresh = LayoutSequence(model, nullptr, 0) || fresh;
    }
    if (m_panel.GetInput().GetDraggedSequence()) {
        // The copy shares its icon pointers with m_sequenceDragGhost, which remains their owner.
        m_sequenceTiles.push_back(m_sequenceDragGhost);
    }
    return fresh;
}

bool StoryboardLayout::LayoutSequence(StoryboardModel* model, Sequence* sequence, int side)
{
    StoryboardIcons& icons = m_panel.GetIcons();
    const StoryboardInput& input = m_panel.GetInput();
    Sequence*& selected = m_selectedSequence[model];
    // True just for the first tile of a pass; the callers combine the results, so one such tile
    // reports a new layout.
    const bool fresh = m_sequenceTiles.empty() && m_shotTiles.empty();

    SequenceTile tile;
    tile.sequence = sequence;
    tile.rect = Rect(m_layoutX + 64, m_layoutY + 64, 64, 64);
    tile.model = model;
    tile.selected = sequence && sequence == selected;
    tile.stackedLeft = side < 0;
    tile.stackedRight = side > 0;
    if (sequence) {
        tile.thumbnail = icons.SequenceThumbnailFor(sequence, tile.rect);
        tile.label = icons.SequenceLabelFor(sequence, tile.rect);
    }
    m_sequenceTiles.push_back(tile);
    if (sequence && sequence == input.GetDraggedSequence()) {
        MakeDragGhost(m_sequenceDragGhost, tile, -56.0);
    }
    if (!tile.selected) {
        return fresh;
    }

    // Indexing adds a null entry the first time, which is what HasShotSelection then finds.
    Shot* selectedShot = m_selectedShot[sequence];
    const double start = m_layoutX + 33 + m_shotScroll;
    double x = start;
    // Shot rectangles are centred on their position. A centre 167 below the sequence tile's top,
    // less the half height of 32, leaves 7 pixels under the 128 high tile.
    const double y = m_layoutY + 33 + kSequenceStep;
    m_shotsStackedLeft = 0;
    m_shotsStackedRight = 0;
    const int c = int(tile.rect.centerX);
    const std::size_t count = sequence->GetShotCount();
    double placed = start;
    for (std::size_t i = 0; i < count; ++i) {
        Shot* shot = sequence->GetShot(i);
        if (!shot) {
            continue;
        }
        bool stackedLeft = false;
        bool stackedRight = false;
        // For whole positions c - 32 is m_layoutX + 32, one pixel before the unscrolled start, so
        // at scroll 0 the first shot is not stacked. At scroll -100 the first two, at m_layoutX -
        // 67 and + 3, move to + 32 and + 35, and the third stays at + 73.
        const double leftLimit = kShotStackStep * m_shotsStackedLeft + c - 32;
        const double rightLimit = m_panel.GetViewportWidth() - 67 - kShotStackStep * int(count - i);
        placed = x;
        if (x < leftLimit) {
            placed = leftLimit;
            ++m_shotsStackedLeft;
            stackedLeft = true;
        } else if (x > rightLimit) {
            ++m_shotsStackedRight;
            // The first operand keeps the right stack from sliding over the left one when the
            // viewport is narrow.
            placed = std::max(leftLimit + kShotStackStep * m_shotsStackedRight, rightLimit);
            stackedRight = true;
        }
        ShotTile shotTile;
        shotTile.sequence = sequence;
        shotTile.rect = Rect(placed, y, 32, 32);
        shotTile.thumbnail = icons.ShotThumbnailFor(shot, shotTile.rect);
        shotTile.label = icons.ShotLabelFor(shot, shotTile.rect);
        shotTile.model = model;
        shotTile.selected = shot == selectedShot;
        shotTile.stackedLeft = stackedLeft;
        shotTile.stackedRight = stackedRight;
        shotTile.shot = shot;
        m_shotTiles.push_back(shotTile);
        if (shot == input.GetDraggedShot()) {
            MakeDragGhost(m_shotDragGhost, shotTile, -24.0);
        }
        x += kShotStep;
    }
    if (input.GetDraggedShot()) {
        m_shotTiles.push_back(m_shotDragGhost);
    }
    if (m_panel.GetMode() == Storyboard::Editing) {
        ShotTile add;
        add.sequence = sequence;
        // Follows the last shot's actual place, so the add tile stays beside a stack; without
        // shots it sits one step past the start.
        add.rect = Rect(placed + kShotStep, y, 32, 32);
        add.model = model;
        m_shotTiles.push_back(add);
    }
    return fresh;
}

// Nulling the pointers lets this run again on the same ghost, since delete ignores null.
void StoryboardLayout::DropGhostIcons(SequenceTile& ghost)
{
    delete ghost.thumbnail;
    delete ghost.label;
    ghost.thumbnail = nullptr;
    ghost.label = nullptr;
}

// The label offset is measured from the pointer, which becomes the ghost's centre: -56 on a half
// height of 64 and -24 on one of 32 both put the label's centre 8 pixels inside the edge.
void StoryboardLayout::MakeDragGhost(SequenceTile& ghost, const SequenceTile& tile, double labelOffset)
{
    DropGhostIcons(ghost);
    const double x = m_panel.GetInput().GetPointerX();
    const double y = m_panel.GetInput().GetPointerY();
    Icon2D* thumbnail = ghostIcon(tile.thumbnail, x, y + kGhostThumbnailOffsetY);
    Icon2D* label = ghostIcon(tile.label, x, y + labelOffset);
    if (&ghost == &m_shotDragGhost) {
        // Assigning through the SequenceTile reference would lose the shot pointer. The cast holds
        // because a caller passing the shot ghost also passes a ShotTile.
        m_shotDragGhost = static_cast<const ShotTile&>(tile);
    } else {
        m_sequenceDragGhost = tile;
    }
    ghost.rect.centerX = x;
    ghost.rect.centerY = y;
    // The assignment above copied the tile's own icon pointers; unless replaced, DropGhostIcons
    // would later delete the tile's icons.
    ghost.thumbnail = thumbnail;
    ghost.label = label;
    ghost.isDragGhost = true;
}

void StoryboardLayout::DropGhosts()
{
    // The ghosts' icons go now; so do the ghosts' copies in the strips, which point at them.
    DropGhostIcons(m_sequenceDragGhost);
    DropGhostIcons(m_shotDragGhost);
    const auto isGhost = [](const SequenceTile& tile) { return tile.isDragGhost; };
    m_sequenceTiles.erase(std::remove_if(m_sequenceTiles.begin(), m_sequenceTiles.end(), isGhost),
                          m_sequenceTiles.end());
    m_shotTiles.erase(std::remove_if(m_shotTiles.begin(), m_shotTiles.end(), isGhost), m_shotTiles.end());
}

Sequence* StoryboardLayout::GetSelectedSequence(const StoryboardModel* model) const
{
    const auto it = m_selectedSequence.find(model);
    return it == m_selectedSequence.end() ? nullptr : it->second;
}

Shot* StoryboardLayout::GetSelectedShot(const Sequence* sequence) const
{
    const auto it = m_selectedShot.find(sequence);
    return it == m_selectedShot.end() ? nullptr : it->second;
}

// The choice shows after the next layout, as LayoutSequence sets the tiles' selected flags.
void StoryboardLayout::SelectSequence(const StoryboardModel* model, Sequence* sequence)
{
    m_selectedSequence[model] = sequence;
}

void StoryboardLayout::SelectShot(const Sequence* sequence, Shot* shot)
{
    m_selectedShot[sequence] = shot;
}

// The entries stay, holding null, so HasShotSelection still answers true for their sequences.
void StoryboardLayout::ForgetShot(const Shot* shot)
{
    for (auto& entry : m_selectedShot) {
        if (entry.second == shot) {
            entry.second = nullptr;
        }
    }
}

void StoryboardLayout::ForgetSequence(const Sequence* sequence)
{
    for (auto& entry : m_selectedSequence) {
        if (entry.second == sequence) {
            entry.second = nullptr;
        }
    }
    // Erased by key, or a new sequence allocated at the same address would inherit the old
    // selection.
    m_selectedShot.erase(sequence);
}

} // namespace Vireo
