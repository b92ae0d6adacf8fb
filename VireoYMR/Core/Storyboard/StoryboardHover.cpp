/*
 * Turns the pointer position held by the input object into hover flags on the layout's tiles and
 * in a small array for the control bar. Update does the control bar, then the sequence strip, then
 * the shot strip, gathering whether a redraw is needed and whether the pointer is on the panel.
 * During a tile drag the same pass places the drop marker that the input code reads on release.
 * The tooltip, the getters and the report to the renderer read the stored flags without hit
 * testing, so their answers are as old as the last Update.
 */
#include "VireoYMR/Core/Storyboard/StoryboardHover.h"

#include "VireoYMR/Core/Math/Point2D.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"
#include "VireoYMR/Core/Storyboard/StoryboardInput.h"
#include "VireoYMR/Core/Storyboard/StoryboardLayout.h"
#include "VireoYMR/Core/Storyboard/StoryboardPlayback.h"

namespace Vireo {

namespace {

// The values index kStrips and are the strip numbers IsTileAbove takes, so they must stay 0 and 1.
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

// Rows follow the Strip values. Sequences have no edit button and shots no properties button,
// hence the zero radii.
constexpr StripConstants kStrips[2] = {
    {{47, 46, 10}, {0, 0, 0}, {47, -30, 10}, {47, 20, 10}, 128, 6},
    {{20, 20, 8}, {-20, 20, 8}, {20, -4, 8}, {0, 0, 0}, 64, 6},
};

// The edge itself does not count. For a sequence tile centred at (100, 100) the play button's
// centre is (147, 146); a pointer at (150, 150) is 5 away, less than the radius 10, so it is on
// the button.
bool onButton(const Point2D& p, const Rect& rect, const Button& b)
{
    return b.radius > 0.0 && (p - Point2D(rect.centerX + b.dx, rect.centerY + b.dy)).Length() < b.radius;
}

// Null for an add tile. The untyped pointer lets the shared template compare tiles of both strips
// with the dragged object.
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
    // The index is signed so that i = 0 ends the loop at once and gives -1 instead of wrapping
    // around.
    for (long j = i - 1; j >= 0; --j) {
        if (!tiles[std::size_t(j)].isDragGhost) {
            return j;
        }
    }
    return -1;
}

} // namespace

Point2D StoryboardHover::Pointer() const
{
    return Point2D(m_panel.GetInput().GetPointerX(), m_panel.GetInput().GetPointerY());
}

bool StoryboardHover::Update()
{
    bool dirty = false;
    bool hit = false;
    UpdateControlHover(dirty, hit);
    UpdateTileHover(SequenceStrip, m_panel.GetLayout().SequenceTiles(), dirty, hit);
    UpdateTileHover(ShotStrip, m_panel.GetLayout().ShotTiles(), dirty, hit);
    // Entering or leaving the panel asks for a redraw even when no tile or button flag changed.
    if (hit != m_pointerOverPanel) {
        m_pointerOverPanel = hit;
        return true;
    }
    return dirty;
}

void StoryboardHover::UpdateControlHover(bool& dirty, bool& hit)
{
    const Point2D p = Pointer();
    const double y = m_panel.GetMarginTop() + 243;
    for (int k = 0; k < Storyboard::ControlCount; ++k) {
        const bool over = Rect(m_panel.GetMarginLeft() + Storyboard::kControlX[k], y, 8, 8).Contains(p);
        dirty = dirty || over != m_controlHover[std::size_t(k)];
        m_controlHover[std::size_t(k)] = over;
    }
    // The control buttons set no hit themselves; this box stands for the whole bar. Rect takes a
    // centre and half extents, so it runs from 33 left of the margin to 233 right of it, and 16
    // above and below y.
    if (Rect(m_panel.GetMarginLeft() + 100, y, 133, 16).Contains(p)) {
        hit = true;
    }
}

template <class Tile>
void StoryboardHover::UpdateTileHover(int strip, std::vector<Tile>& tiles, bool& dirty, bool& hit)
{
    const StripConstants& k = kStrips[strip];
    const Point2D p = Pointer();
    const StoryboardInput& input = m_panel.GetInput();
    const void* dragged = strip == SequenceStrip ? static_cast<const void*>(input.GetDraggedSequence())
                                                 : static_cast<const void*>(input.GetDraggedShot());
    const bool anyDrag = input.GetDraggedSequence() || input.GetDraggedShot();
    bool hovered = false;
    bool dropDone = false; // a marker was placed, or the pointer is beside the dragged tile
    bool noDrop = false;
    // Ends as the index of the last tile that is not a ghost, or -1 when there is none.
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
            // Must follow the shift above, which needs the full half width. With centre 200 and
            // half width 64 the tile spans 136 to 264; the centre goes to 152 and the half width
            // to 16, leaving 136 to 168.
            test.halfWidth *= 0.25;
        }
        if (test.Contains(p)) {
            hit = true;
            if (!hovered) {
                const bool lastTile = i + 1 == tiles.size();
                // Where tiles overlap, the lower one passes the hover on: if the next tile also
                // contains the pointer and is drawn above this one, the loop goes on and lets that
                // tile claim it.
                if (lastTile || !tiles[i + 1].rect.Contains(p) || IsTileAbove(strip, i, i + 1)) {
                    tile.hovered = true;
                    hovered = true;
                    dirty = dirty || !was;
                }
            }
            // The button flags of a tile the pointer has left are not reset here, so readers must
            // test hovered before they trust them, as GetToolTip and HandleClick do.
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
        // A border of 6 around the full tile still counts as panel, so the pointer does not leave
        // the panel in the narrow space between tiles. It also covers the part of an add tile that
        // takes no hover.
        const Rect grown(tile.rect.centerX, tile.rect.centerY, tile.rect.halfWidth + 6,
                         tile.rect.halfHeight + 6);
        if (grown.Contains(p)) {
            hit = true;
        }

        // Markers are placed in the strip of the dragged object alone, at most one in a pass, and
        // a ghost gets none.
        if (!dragged || tile.isDragGhost || dropDone) {
            continue;
        }
        // Shifts the tile's box left by half a tile and half a gap. For a sequence tile at centre
        // 200 that is 64 + 3 = 67, so the box spans 69 to 197: about from the middle of the tile
        // before it to its own middle. The added height lets the pointer stray above or below the
        // strip.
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
            // dropDone stays false here, so a later tile whose gap also contains the pointer can
            // still take the marker.
            continue;
        }
        // Beside the dragged tile a drop would change nothing.
        if (objectOf(tile) == dragged ||
            (previous >= 0 && objectOf(tiles[std::size_t(previous)]) == dragged)) {
            // With A, B, C and B dragged, the gaps before B and before C both leave the order as
            // it is. dropDone keeps later tiles from placing a marker; noDrop clears the markers
            // after the loop.
            noDrop = true;
            dropDone = true;
            continue;
        }
        // Both markers name the same gap; the one chosen sits on the tile drawn on top, where it
        // is not covered. FinishDrag turns dropAfter back into the tile that follows.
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

bool StoryboardHover::IsTileAbove(int strip, std::size_t a, std::size_t b) const
{
    if (strip == SequenceStrip) {
        // The selected tile is the peak and its neighbours fall away on both sides: with tile 2
        // selected, 2 lies over 1 over 0 and 2 over 3 over 4. With none selected, the later tile
        // lies on top. The answer is meant for neighbours; for 1 and 3 it is false both ways.
        const long s = m_panel.GetLayout().GetSelectedSequenceTile();
        if (s == -1 || long(a) < s) {
            return a > b;
        }
        if (long(a) == s) {
            return true;
        }
        return a < b;
    }
    const std::vector<ShotTile>& tiles = m_panel.GetLayout().ShotTiles();
    if (a >= tiles.size() || b >= tiles.size()) {
        return false;
    }
    const ShotTile& ta = tiles[a];
    const ShotTile& tb = tiles[b];
    // Free tiles lie over both edge stacks, and the left stack lies over the right one. Within the
    // left stack the later tile is on top, within the right stack the earlier, so the tile nearest
    // the free ones shows fully.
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

bool StoryboardHover::ReportHoveredTiles()
{
    Renderer* renderer = m_panel.GetRenderer();
    // An early return leaves the reported flags as they were, so the reported getters keep
    // answering from the last report that ran.
    if (m_panel.GetMode() != Storyboard::Editing || !m_pointerOverPanel ||
        m_panel.GetInput().IsButtonDown() || !renderer) {
        return false;
    }
    bool any = false;
    std::vector<ShotTile>& shots = m_panel.GetLayout().ShotTiles();
    for (ShotTile& tile : shots) {
        tile.reported = tile.hovered && tile.shot;
        if (tile.reported) {
            // The renderer gets the whole tile array and finds the tile by its reported flag,
            // which must therefore be set first. The last argument is false for the first notice
            // of this call and true for later ones.
            renderer->Notify(5, reinterpret_cast<intptr_t>(shots.data()), int(shots.size()), any);
            any = true;
        }
    }
    std::vector<SequenceTile>& sequences = m_panel.GetLayout().SequenceTiles();
    for (SequenceTile& tile : sequences) {
        tile.reported = tile.hovered && tile.sequence;
        if (tile.reported) {
            renderer->Notify(6, reinterpret_cast<intptr_t>(sequences.data()), int(sequences.size()), any);
            any = true;
        }
    }
    return any;
}

Shot* StoryboardHover::GetReportedShot() const
{
    for (const ShotTile& tile : m_panel.GetLayout().ShotTiles()) {
        if (tile.reported) {
            return tile.shot;
        }
    }
    return nullptr;
}

// The result is an index into the current sequence tiles, so it loses its meaning once the layout
// builds them anew.
int64_t StoryboardHover::GetReportedSequenceTile() const
{
    const std::vector<SequenceTile>& tiles = m_panel.GetLayout().SequenceTiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].reported) {
            return int64_t(i);
        }
    }
    return -1;
}

// Null means either that no tile is hovered or that the hovered one is an add tile.
Sequence* StoryboardHover::GetHoveredSequence() const
{
    for (const SequenceTile& tile : m_panel.GetLayout().SequenceTiles()) {
        if (tile.hovered) {
            return tile.sequence;
        }
    }
    return nullptr;
}

Shot* StoryboardHover::GetHoveredShot() const
{
    for (const ShotTile& tile : m_panel.GetLayout().ShotTiles()) {
        if (tile.hovered) {
            return tile.shot;
        }
    }
    return nullptr;
}

// The first match wins: control bar, then sequence tiles, then shot tiles, and within a tile its
// buttons before its name.
std::wstring StoryboardHover::GetToolTip() const
{
    // Texts are numbered from 1 as the host's table lists them; 18 is the empty one.
    const auto text = [this](int number) { return m_panel.GetIcons().GetToolTipText(number); };
    if (!m_panel.IsVisible() || !m_panel.GetIcons().HasToolTips() || m_panel.GetInput().IsTileDragActive()) {
        return text(18);
    }
    if (m_controlHover[Storyboard::ControlPlay]) {
        return text(m_panel.GetPlayback().IsPlaying() ? 4 : 3);
    }
    if (m_controlHover[Storyboard::ControlStop]) {
        return text(5);
    }
    if (m_controlHover[Storyboard::ControlLoop]) {
        return text(m_panel.GetPlayback().IsLooping() ? 7 : 6);
    }
    if (m_controlHover[Storyboard::ControlHost1]) {
        return text(8);
    }
    if (m_controlHover[Storyboard::ControlHost2]) {
        return text(9);
    }
    if (m_controlHover[Storyboard::ControlClose]) {
        return text(10);
    }
    for (const SequenceTile& tile : m_panel.GetLayout().SequenceTiles()) {
        if (!tile.hovered) {
            continue;
        }
        // Must come before the lines below, which use the sequence; an add tile has none.
        if (!tile.sequence) {
            return text(14);
        }
        if (tile.playHovered) {
            return text(m_panel.GetPlayback().IsPlayingSequence(tile.sequence) ? 4 : 2);
        }
        if (tile.goToHovered) {
            return text(12);
        }
        if (tile.propertiesHovered) {
            return text(13);
        }
        return text(tile.sequence->GetPathMode() == 0 ? 16 : 17) + tile.sequence->name;
    }
    for (const ShotTile& tile : m_panel.GetLayout().ShotTiles()) {
        if (!tile.hovered) {
            continue;
        }
        if (!tile.shot) {
            return text(15);
        }
        if (tile.playHovered) {
            return text(
                m_panel.GetPlayback().IsPlaying() && tile.shot == m_panel.GetPlayback().GetCurrentShot() ? 4
                                                                                                         : 1);
        }
        if (tile.editHovered) {
            return text(11);
        }
        if (tile.goToHovered) {
            return text(12);
        }
        return tile.shot->name;
    }
    return text(18);
}

} // namespace Vireo
