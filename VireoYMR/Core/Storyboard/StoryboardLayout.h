#pragma once
// The storyboard panel's layout: the strip of sequence tiles along the top, the expanded
// sequence's strip of shot tiles under it, tiles beyond either edge stacked a few pixels apart,
// the drag ghosts that follow the pointer, the strips' scrolling, and which sequence is expanded
// and which shot selected.

#include "VireoYMR/Core/Storyboard/StoryboardTile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace Vireo {

class Storyboard;

class StoryboardLayout
{
public:
    explicit StoryboardLayout(Storyboard& panel) : m_panel(panel) {}
    // Releases the ghosts' icons.
    ~StoryboardLayout();
    StoryboardLayout(const StoryboardLayout&) = delete;
    StoryboardLayout& operator=(const StoryboardLayout&) = delete;

    // Discards the tiles and refreshes.
    void Invalidate();
    std::size_t InvalidationCount() const { return m_invalidations; }
    // Lays out anew when the tiles were discarded and updates the hover, asking the controller to
    // redraw when either changed something. Nothing while the panel is hidden.
    void Refresh();
    // A new layout when the tiles were discarded (or a drag runs); true when it made one.
    bool Relayout();
    // Discards the sequence tiles, so that the next refresh lays out anew.
    void Discard() { m_sequenceTiles.clear(); }
    // Empties tiles, scrolls and selections (the models go).
    void Reset();
    // Keeps the sequence strip's scroll between its first tile at the left edge and its add tile
    // at the right edge.
    void ClampSequenceScroll();

    std::vector<SequenceTile>& SequenceTiles() { return m_sequenceTiles; }
    std::vector<ShotTile>& ShotTiles() { return m_shotTiles; }
    const std::vector<SequenceTile>& SequenceTiles() const { return m_sequenceTiles; }
    const std::vector<ShotTile>& ShotTiles() const { return m_shotTiles; }
    // The index of the expanded sequence's tile, or -1.
    int32_t GetSelectedSequenceTile() const { return m_selectedSequenceTile; }
    void SetSelectedSequenceTile(int32_t index) { m_selectedSequenceTile = index; }

    int32_t GetSequenceScroll() const { return m_sequenceScroll; }
    void SetSequenceScroll(int32_t scroll) { m_sequenceScroll = scroll; }
    int32_t GetShotScroll() const { return m_shotScroll; }
    // The shot strip's scroll, never above 0.
    void SetShotScroll(int32_t scroll) { m_shotScroll = scroll < 0 ? scroll : 0; }
    int32_t ShotsStackedLeft() const { return m_shotsStackedLeft; }
    int32_t ShotsStackedRight() const { return m_shotsStackedRight; }

    // Selections: the expanded sequence of a model, the selected shot of a sequence (null: none).
    Sequence* GetSelectedSequence(const StoryboardModel* model) const;
    Shot* GetSelectedShot(const Sequence* sequence) const;
    void SelectSequence(const StoryboardModel* model, Sequence* sequence);
    void SelectShot(const Sequence* sequence, Shot* shot);
    // Whether the sequence has a shot selection entry (made when it was laid out expanded).
    bool HasShotSelection(const Sequence* sequence) const { return m_selectedShot.count(sequence) != 0; }
    // Forgets every selection of the object, which has left the storyboard.
    void ForgetShot(const Shot* shot);
    void ForgetSequence(const Sequence* sequence);

    // Drops the drag ghosts' icons and their copies in the strips (a drag ended).
    void DropGhosts();

private:
    bool LayoutModel(StoryboardModel* model);
    bool LayoutSequence(StoryboardModel* model, Sequence* sequence, int side);
    void MakeDragGhost(SequenceTile& ghost, const SequenceTile& tile, double labelOffset);
    static void DropGhostIcons(SequenceTile& ghost);

    Storyboard& m_panel;
    std::vector<SequenceTile> m_sequenceTiles;
    std::vector<ShotTile> m_shotTiles;
    SequenceTile m_sequenceDragGhost;
    ShotTile m_shotDragGhost;
    int32_t m_sequenceScroll = 0;
    int32_t m_shotScroll = 0; // never above 0
    int32_t m_shotsStackedRight = 0;
    int32_t m_shotsStackedLeft = 0;
    int32_t m_selectedSequenceTile = -1;
    double m_layoutX = 0.0;
    double m_layoutY = 0.0;
    std::size_t m_invalidations = 0;
    std::map<const StoryboardModel*, Sequence*> m_selectedSequence;
    std::map<const Sequence*, Shot*> m_selectedShot;
};

} // namespace Vireo
