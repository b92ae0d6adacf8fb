#pragma once
// The storyboard panel's pointer and key events: clicks on tiles and on the control bar, dragging
// tiles to reorder them, and scrolling the strips. What a click asks for runs through the
// panel's edits and playback.

#include <cstdint>

namespace Vireo {

class Sequence;
class Shot;
class Storyboard;

class StoryboardInput
{
public:
    explicit StoryboardInput(Storyboard& panel) : m_panel(panel) {}

    // See the Storyboard operations of the same names.
    bool OnMouseMove(int32_t x, int32_t y);
    bool OnLeftButtonDown(int32_t x, int32_t y);
    bool OnLeftButtonUp(int32_t x, int32_t y);
    bool OnDragButtonDown(int32_t x, int32_t y);
    bool OnDragButtonUp(int32_t x, int32_t y);
    bool OnKeyDown(int32_t key);
    bool OnKeyUp(int32_t key);

    int32_t GetPointerX() const { return m_pointerX; }
    int32_t GetPointerY() const { return m_pointerY; }
    bool IsButtonDown() const { return m_buttonDown; }
    bool IsDragging() const { return m_dragging; }
    bool IsTileDragActive() const { return m_tileDragActive; }
    Shot* GetDraggedShot() const { return m_draggedShot; }
    Sequence* GetDraggedSequence() const { return m_draggedSequence; }
    // Ends a tile drag without a drop (the models go).
    void CancelTileDrag();
    // The object left the storyboard: a drag of it ends.
    void ForgetShot(const Shot* shot);
    void ForgetSequence(const Sequence* sequence);

private:
    // A click on a tile: selects, expands, plays, adds or opens; true when the strips changed.
    bool HandleClick();
    // Moves the dragged tile to its drop marker; true when a tile drag was active.
    bool FinishDrag();
    bool StartTileDrag();

    Storyboard& m_panel;
    bool m_modifierDown = false;
    bool m_tileDragActive = false;
    bool m_dragArmed = false;
    bool m_dragButtonDown = false;
    int32_t m_pointerX = 0;
    int32_t m_pointerY = 0;
    bool m_buttonDown = false;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    bool m_dragging = false;
    bool m_pressInSequenceRow = false;
    bool m_pressHandled = false;
    Shot* m_draggedShot = nullptr;
    Sequence* m_draggedSequence = nullptr;
};

} // namespace Vireo
