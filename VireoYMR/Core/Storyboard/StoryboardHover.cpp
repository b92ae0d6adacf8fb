// What the pointer is over: the control bar's buttons, the topmost tile of each strip and its
// small buttons, and during a drag the gap where a drop would insert.

#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"

namespace Vireo {

namespace {

enum Strip
{
    SequenceStrip = 0,
    ShotStrip = 1
};

struct Button
{
    double dx, dy, radius; // offset from the tile's centre; radius 0: the strip has none
};

struct StripConstants
{
    Button play, edit, goTo, properties;
    double size, gap;
};

constexpr StripConstants kStrips[2] = {
    {{47, 46, 10}, {0, 0, 0}, {47, -30, 10}, {47, 20, 10}, 128, 6},
    {{20, 20, 8}, {-20, 20, 8}, {20, -4, 8}, {0, 0, 0}, 64, 6},
};

bool onButton(const Point2D& p, const Rect& rect, const Button& b)
{
    return b.radius > 0.0 && (p - Point2D(rect.centerX + b.dx, rect.centerY + b.dy)).Length() < b.radius;
}

const void* objectOf(const SequenceTile& tile)
{
    return tile.sequence;
}
const void* objectOf(const ShotTile& tile)
{
    return tile.shot;
}

// The nearest tile before i that is not a drag ghost, or -1: a ghost stands in no gap.
template <class Tile> long previousTile(const std::vector<Tile>& tiles, long i)
{
    for (long j = i - 1; j >= 0; --j) {
        if (!tiles[std::size_t(j)].isDragGhost) {
            return j;
        }
    }
    return -1;
}

} // namespace

bool Storyboard::UpdateHover()
{
    bool dirty = false;
    bool hit = false;
    UpdateControlHover(dirty, hit);
    UpdateTileHover(SequenceStrip, m_sequenceTiles, dirty, hit);
    UpdateTileHover(ShotStrip, m_shotTiles, dirty, hit);
    if (hit != m_pointerOverPanel) {
        m_pointerOverPanel = hit;
        return true;
    }
    return dirty;
}

void Storyboard::UpdateControlHover(bool& dirty, bool& hit)
{
    const Point2D p(m_pointerX, m_pointerY);
    const double y = m_marginTop + 243;
    for (int k = 0; k < ControlCount; ++k) {
        const bool over = Rect(m_marginLeft + kControlX[k], y, 8, 8).Contains(p);
        dirty = dirty || over != m_controlHover[std::size_t(k)];
        m_controlHover[std::size_t(k)] = over;
    }
    if (Rect(m_marginLeft + 100, y, 133, 16).Contains(p)) {
        hit = true;
    }
}

template <class Tile>
void Storyboard::UpdateTileHover(int strip, std::vector<Tile>& tiles, bool& dirty, bool& hit)
{
    const StripConstants& k = kStrips[strip];
    const Point2D p(m_pointerX, m_pointerY);
    const void* dragged = strip == SequenceStrip ? static_cast<const void*>(m_draggedSequence)
                                                 : static_cast<const void*>(m_draggedShot);
    const bool anyDrag = m_draggedSequence || m_draggedShot;
    bool hovered = false;
    bool dropDone = false; // a marker was placed, or the pointer is beside the dragged tile
    bool noDrop = false;
    long last = long(tiles.size()) - 1;
    while (last >= 0 && tiles[std::size_t(last)].isDragGhost) {
        --last;
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        Tile& tile = tiles[i];
        const bool was = tile.hovered;
        tile.hovered = false;
        Rect test = tile.rect;
        if (!objectOf(tile)) {
            // Only the left quarter of an add tile takes the pointer.
            test.centerX -= 0.75 * test.halfWidth;
            test.halfWidth *= 0.25;
        }
        if (test.Contains(p)) {
            hit = true;
            if (!hovered) {
                const bool lastTile = i + 1 == tiles.size();
                if (lastTile || !tiles[i + 1].rect.Contains(p) || IsTileAbove(strip, i, i + 1)) {
                    tile.hovered = true;
                    hovered = true;
                    dirty = dirty || !was;
                }
            }
            if (tile.hovered || anyDrag) {
                const bool play = onButton(p, tile.rect, k.play);
                const bool edit = onButton(p, tile.rect, k.edit);
                const bool goTo = onButton(p, tile.rect, k.goTo);
                const bool properties = onButton(p, tile.rect, k.properties);
                dirty = dirty || play != tile.playHovered || edit != tile.editHovered ||
                        goTo != tile.goToHovered || properties != tile.propertiesHovered;
                tile.playHovered = play;
                tile.editHovered = edit;
                tile.goToHovered = goTo;
                tile.propertiesHovered = properties;
            }
        }
        const Rect grown(tile.rect.centerX, tile.rect.centerY, tile.rect.halfWidth + 6,
                         tile.rect.halfHeight + 6);
        if (grown.Contains(p)) {
            hit = true;
        }

        if (!dragged || tile.isDragGhost || dropDone) {
            continue;
        }
        const Rect gap(tile.rect.centerX - (k.size / 2 + k.gap / 2), tile.rect.centerY, tile.rect.halfWidth,
                       tile.rect.halfHeight + k.size);
        if (!gap.Contains(p)) {
            continue;
        }
        const long index = long(i);
        const long previous = previousTile(tiles, index);
        // No marker between two tiles of one edge stack.
        if (previous >= 0 && (tile.stackedLeft || tile.stackedRight) &&
            tile.stackedRight == tiles[std::size_t(previous)].stackedRight) {
            continue;
        }
        // Beside the dragged tile a drop would change nothing.
        if (objectOf(tile) == dragged ||
            (previous >= 0 && objectOf(tiles[std::size_t(previous)]) == dragged)) {
            noDrop = true;
            dropDone = true;
            continue;
        }
        if (index != last && previous >= 0 && IsTileAbove(strip, std::size_t(previous), i)) {
            tiles[std::size_t(previous)].dropAfter = true;
        } else {
            tile.dropBefore = true;
        }
        dropDone = true;
    }
    if (noDrop) {
        for (Tile& tile : tiles) {
            tile.dropBefore = false;
            tile.dropAfter = false;
        }
    }
}

bool Storyboard::IsTileAbove(int strip, std::size_t a, std::size_t b) const
{
    if (strip == SequenceStrip) {
        const long s = m_selectedSequenceTile;
        if (s == -1 || long(a) < s) {
            return a > b;
        }
        if (long(a) == s) {
            return true;
        }
        return a < b;
    }
    if (a >= m_shotTiles.size() || b >= m_shotTiles.size()) {
        return false;
    }
    const ShotTile& ta = m_shotTiles[a];
    const ShotTile& tb = m_shotTiles[b];
    if (ta.stackedLeft) {
        return tb.stackedLeft ? b < a : tb.stackedRight;
    }
    if (!ta.stackedRight) {
        return true;
    }
    if (!tb.stackedRight) {
        return false;
    }
    return a < b;
}

bool Storyboard::ReportHoveredTiles()
{
    if (m_mode != Editing || !m_pointerOverPanel || m_buttonDown || !m_renderer) {
        return false;
    }
    bool any = false;
    for (ShotTile& tile : m_shotTiles) {
        tile.reported = tile.hovered && tile.shot;
        if (tile.reported) {
            m_renderer->Notify(5, reinterpret_cast<intptr_t>(m_shotTiles.data()), int(m_shotTiles.size()),
                               any);
            any = true;
        }
    }
    for (SequenceTile& tile : m_sequenceTiles) {
        tile.reported = tile.hovered && tile.sequence;
        if (tile.reported) {
            m_renderer->Notify(6, reinterpret_cast<intptr_t>(m_sequenceTiles.data()),
                               int(m_sequenceTiles.size()), any);
            any = true;
        }
    }
    return any;
}

Shot* Storyboard::GetReportedShot() const
{
    for (const ShotTile& tile : m_shotTiles) {
        if (tile.reported) {
            return tile.shot;
        }
    }
    return nullptr;
}

int64_t Storyboard::GetReportedSequenceTile() const
{
    for (std::size_t i = 0; i < m_sequenceTiles.size(); ++i) {
        if (m_sequenceTiles[i].reported) {
            return int64_t(i);
        }
    }
    return -1;
}

Sequence* Storyboard::GetHoveredSequence() const
{
    for (const SequenceTile& tile : m_sequenceTiles) {
        if (tile.hovered) {
            return tile.sequence;
        }
    }
    return nullptr;
}

Shot* Storyboard::GetHoveredShot() const
{
    for (const ShotTile& tile : m_shotTiles) {
        if (tile.hovered) {
            return tile.shot;
        }
    }
    return nullptr;
}

} // namespace Vireo
