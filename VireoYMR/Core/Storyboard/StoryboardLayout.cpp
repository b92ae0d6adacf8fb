// The storyboard panel's layout: the strip of sequence tiles along the top, the expanded
// sequence's strip of shot tiles under it, tiles beyond either edge stacked a few pixels apart,
// and the drag ghosts that follow the pointer.

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/DynamicIcon2D.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

#include <algorithm>

namespace Vireo {

namespace {

constexpr double kSequenceTileSize = 128.0;
constexpr double kSequenceStep = 134.0; // tile and gap
constexpr double kShotTileSize = 64.0;
constexpr double kShotStep = 70.0;
constexpr int kStackStep = 5;     // pixels between stacked sequence tiles
constexpr int kShotStackStep = 3; // between stacked shot tiles
constexpr double kThumbnailOffsetY = 9.5;

} // namespace

void Storyboard::Invalidate()
{
    ++m_invalidations;
    m_sequenceTiles.clear();
    Refresh();
}

void Storyboard::Refresh()
{
    if (!m_visible) {
        return;
    }
    const bool laidOut = Relayout();
    if ((UpdateHover() || laidOut) && m_controller) {
        m_controller->Redraw();
    }
}

bool Storyboard::Relayout()
{
    // During a tile drag the ghost follows the pointer: every refresh is a new layout.
    if (m_draggedShot || m_draggedSequence) {
        m_sequenceTiles.clear();
    }
    if (!m_sequenceTiles.empty()) {
        return false;
    }
    m_shotTiles.clear();
    bool fresh = false;
    for (StoryboardModel* model : m_models) {
        fresh = LayoutModel(model) || fresh;
    }
    return fresh;
}

void Storyboard::ClampSequenceScroll()
{
    const StoryboardModel* model = GetModel();
    const int n = model ? int(model->GetSequenceCount()) : 0;
    const int m = n - 1;
    const int lower = -(128 * (n - std::min(n, 1)) - kStackStep * std::clamp(m, 0, 4) + 6 * std::max(m, 0));
    const int upper = m_viewportWidth - 32 - 128 * std::min(n, 1) - 6 * std::max(m, 0);
    m_sequenceScroll = std::min(std::max(m_sequenceScroll, lower), upper); // upper wins when they cross
}

bool Storyboard::LayoutModel(StoryboardModel* model)
{
    const std::size_t n = model->GetSequenceCount();
    m_selectedSequenceTile = -1;
    const double leftEdge = m_marginLeft + 15;
    double x = m_marginLeft + m_sequenceScroll + 15;
    const double y = m_marginTop + 15;
    m_layoutX = x;
    m_layoutY = y;
    int left = 0;
    int right = 0;
    bool fresh = false;
    for (std::size_t i = 0; i < n; ++i) {
        m_layoutX = x;
        m_layoutY = y;
        int side = 0;
        const double limit = m_viewportWidth - 160 - kStackStep * std::min(int(n - i), 5);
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
    if (m_mode == Editing) {
        if (n > 0) {
            m_layoutX += kSequenceStep;
        } else {
            m_layoutX = std::min(std::max(m_layoutX, leftEdge), double(m_viewportWidth - 32));
        }
        fresh = LayoutSequence(model, nullptr, 0) || fresh;
    }
    if (m_draggedSequence) {
        m_sequenceTiles.push_back(m_sequenceDragGhost);
    }
    return fresh;
}

bool Storyboard::LayoutSequence(StoryboardModel* model, Sequence* sequence, int side)
{
    Sequence*& selected = m_selectedSequence[model];
    const bool fresh = m_sequenceTiles.empty() && m_shotTiles.empty();

    SequenceTile tile;
    tile.sequence = sequence;
    tile.rect = Rect(m_layoutX + 64, m_layoutY + 64, 64, 64);
    tile.model = model;
    tile.selected = sequence && sequence == selected;
    tile.stackedLeft = side < 0;
    tile.stackedRight = side > 0;
    if (sequence) {
        tile.thumbnail = SequenceThumbnailFor(sequence, tile.rect);
        tile.label = SequenceLabelFor(sequence, tile.rect);
    }
    m_sequenceTiles.push_back(tile);
    if (sequence && sequence == m_draggedSequence) {
        MakeDragGhost(m_sequenceDragGhost, tile, -56.0);
    }
    if (!tile.selected) {
        return fresh;
    }

    Shot* selectedShot = m_selectedShot[sequence];
    const double start = m_layoutX + 33 + m_shotScroll;
    double x = start;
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
        const double leftLimit = kShotStackStep * m_shotsStackedLeft + c - 32;
        const double rightLimit = m_viewportWidth - 67 - kShotStackStep * int(count - i);
        placed = x;
        if (x < leftLimit) {
            placed = leftLimit;
            ++m_shotsStackedLeft;
            stackedLeft = true;
        } else if (x > rightLimit) {
            ++m_shotsStackedRight;
            placed = std::max(leftLimit + kShotStackStep * m_shotsStackedRight, rightLimit);
            stackedRight = true;
        }
        ShotTile shotTile;
        shotTile.sequence = sequence;
        shotTile.rect = Rect(placed, y, 32, 32);
        shotTile.thumbnail = ShotThumbnailFor(shot, shotTile.rect);
        shotTile.label = ShotLabelFor(shot, shotTile.rect);
        shotTile.model = model;
        shotTile.selected = shot == selectedShot;
        shotTile.stackedLeft = stackedLeft;
        shotTile.stackedRight = stackedRight;
        shotTile.shot = shot;
        m_shotTiles.push_back(shotTile);
        if (shot == m_draggedShot) {
            MakeDragGhost(m_shotDragGhost, shotTile, -24.0);
        }
        x += kShotStep;
    }
    if (m_draggedShot) {
        m_shotTiles.push_back(m_shotDragGhost);
    }
    if (m_mode == Editing) {
        ShotTile add;
        add.sequence = sequence;
        add.rect = Rect(placed + kShotStep, y, 32, 32);
        add.model = model;
        m_shotTiles.push_back(add);
    }
    return fresh;
}

Icon2D* Storyboard::SequenceThumbnailFor(Sequence* sequence, const Rect& tile)
{
    Icon2D*& cached = m_sequenceThumbnails[sequence];
    if (!cached && m_renderer && sequence->GetFirstShot()) {
        cached = m_renderer->CreateThumbnail(kSequenceThumbnailWidth, kSequenceThumbnailHeight,
                                             &sequence->GetFirstShot()->pose);
    }
    if (!cached) {
        m_sequenceThumbnails.erase(sequence); // retried at the next layout
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY + kThumbnailOffsetY, 62, 54.5);
    return cached;
}

Icon2D* Storyboard::SequenceLabelFor(Sequence* sequence, const Rect& tile)
{
    Icon2D*& cached = m_sequenceLabels[sequence];
    if (!cached && m_renderer && sequence->GetFirstShot()) {
        cached = m_renderer->CreateTextIcon(sequence->name.c_str(), kLabelFontSize, 128, 16);
    }
    if (!cached) {
        m_sequenceLabels.erase(sequence);
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY - 56, 64, 8);
    return cached;
}

Icon2D* Storyboard::ShotThumbnailFor(Shot* shot, const Rect& tile)
{
    Icon2D*& cached = m_shotThumbnails[shot];
    if (!cached && m_renderer) {
        cached = m_renderer->CreateThumbnail(kThumbnailWidth, kThumbnailHeight, &shot->pose);
    }
    if (!cached) {
        m_shotThumbnails.erase(shot);
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY + kThumbnailOffsetY, 30, 22.5);
    return cached;
}

Icon2D* Storyboard::ShotLabelFor(Shot* shot, const Rect& tile)
{
    Icon2D*& cached = m_shotLabels[shot];
    if (!cached && m_renderer) {
        cached = m_renderer->CreateTextIcon(shot->name.c_str(), kLabelFontSize, 64, 16);
    }
    if (!cached) {
        m_shotLabels.erase(shot);
        return nullptr;
    }
    cached->SetRect(tile.centerX, tile.centerY - 24, 32, 8);
    return cached;
}

namespace {
// A ghost's copy of a tile's icon: the same texture, at the pointer.
Icon2D* ghostIcon(const Icon2D* source, double x, double y)
{
    if (!source) {
        return nullptr;
    }
    const auto* dynamic = dynamic_cast<const DynamicIcon2D*>(source);
    auto* icon = new DynamicIcon2D(dynamic ? dynamic->GetTextureId() : 0);
    icon->flag = dynamic ? dynamic->flag : 0;
    icon->SetRect(source->GetRect());
    icon->SetCenter(x, y);
    return icon;
}
} // namespace

void Storyboard::DropGhostIcons(SequenceTile& ghost)
{
    delete ghost.thumbnail;
    delete ghost.label;
    ghost.thumbnail = nullptr;
    ghost.label = nullptr;
}

void Storyboard::MakeDragGhost(SequenceTile& ghost, const SequenceTile& tile, double labelOffset)
{
    DropGhostIcons(ghost);
    const double x = m_pointerX;
    const double y = m_pointerY;
    Icon2D* thumbnail = ghostIcon(tile.thumbnail, x, y + kThumbnailOffsetY);
    Icon2D* label = ghostIcon(tile.label, x, y + labelOffset);
    if (&ghost == &m_shotDragGhost) {
        m_shotDragGhost = static_cast<const ShotTile&>(tile);
    } else {
        m_sequenceDragGhost = tile;
    }
    ghost.rect.centerX = x;
    ghost.rect.centerY = y;
    ghost.thumbnail = thumbnail;
    ghost.label = label;
    ghost.isDragGhost = true;
}

} // namespace Vireo
