#pragma once
// Where an overlay (a watermark, a caption) sits on the viewer's screen: the corner, edge
// middle or centre it is anchored to. The values are written into scenario packages, so they
// stay as they are.

namespace kvo {

struct WatermarkInfoEnums
{
    enum Anchor : int
    {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Center = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8
    };
};

} // namespace kvo
