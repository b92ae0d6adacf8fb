#pragma once
// Steers the camera like a vehicle: outside a dead zone around the press point, the pointer's
// horizontal offset sets a turn rate and its vertical offset a forward speed (both eased to full
// at flyFullSpeedOffset); keys 3 and 4 raise and lower the camera. With useWorldUp the motion
// stays horizontal.
//
// The host may warp the pointer to the opposite viewport edge; the wrap offsets keep the steering
// offset from jumping and are recomputed whenever the wrapped pointer re-enters the dead zone.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT FlyOperation : public Operation
{
public:
    // Cursor shapes by steering direction (the alternate set adds 8 to all but Still).
    enum Cursor
    {
        Still = 6,
        Above = 7,
        Below = 8,
        Right = 9,
        Left = 10,
        AboveRight = 11,
        AboveLeft = 12,
        BelowRight = 13,
        BelowLeft = 14
    };

    void Begin(int x, int y, NavigationHost* host) override;
    void Update(double dt, CameraPose& camera) override;

    // The pointer, less the wrap offsets, lies beyond the dead zone in that direction.
    virtual bool IsAbove() const;
    virtual bool IsBelow() const;
    virtual bool IsRight() const;
    virtual bool IsLeft() const;
    virtual bool AlternateCursors() const;
    virtual void SetAlternateCursors(bool on);

    // The pointer, taken modulo the viewport, lies within the dead zone of the press point.
    bool InDeadZone() const;
    // Switching on while off recomputes the wrap offsets from the current pointer.
    void SetWrapping(bool on);
    // Folds a pointer position into the viewport around the press point and tells how many
    // viewport widths and heights it was away.
    void WrapPointer(int& x, int& y, int& turnsX, int& turnsY) const;
    // The shape for the current steering direction.
    int CursorShape() const;

    int WrapOffsetX() const { return m_wrapOffsetX; }
    int WrapOffsetY() const { return m_wrapOffsetY; }

private:
    CameraPose m_startPose;
    int m_wrapOffsetX = 0;
    int m_wrapOffsetY = 0;
    bool m_wrapping = false;
    static bool s_alternateCursors;
};

} // namespace Vireo
