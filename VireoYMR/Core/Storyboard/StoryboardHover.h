#pragma once
// What the pointer is over on the storyboard panel: the control bar's buttons, the topmost tile
// of each strip and its small buttons, during a drag the gap where a drop would insert, and the
// tooltip text for it.

#include "VireoYMR/Core/Math/Point2D.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vireo {

class Sequence;
class Shot;
class Storyboard;

class StoryboardHover
{
public:
    explicit StoryboardHover(Storyboard& panel) : m_panel(panel) {}

    // Recomputes the hover flags of the buttons and tiles; true when something must be drawn anew.
    bool Update();
    // Whether tile a of a strip (0 sequences, 1 shots) is drawn over tile b where they overlap.
    bool IsTileAbove(int strip, std::size_t a, std::size_t b) const;
    // See Storyboard::ReportHoveredTiles.
    bool ReportHoveredTiles();

    bool IsPointerOverPanel() const { return m_pointerOverPanel; }
    void SetPointerOverPanel(bool over) { m_pointerOverPanel = over; }
    bool GetControlHover(int button) const { return m_controlHover.at(std::size_t(button)); }

    Sequence* GetHoveredSequence() const;
    Shot* GetHoveredShot() const;
    Shot* GetReportedShot() const;
    int64_t GetReportedSequenceTile() const;
    std::wstring GetToolTip() const;

private:
    Point2D Pointer() const;
    void UpdateControlHover(bool& dirty, bool& hit);
    template <class Tile> void UpdateTileHover(int strip, std::vector<Tile>& tiles, bool& dirty, bool& hit);

    Storyboard& m_panel;
    std::array<bool, 6> m_controlHover{};
    bool m_pointerOverPanel = false;
};

} // namespace Vireo
