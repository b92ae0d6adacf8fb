#pragma once
// A dialog as large as what it shows needs, at any font: its forms give fixed least sizes, which
// a layout does not raise by itself, so a larger font or a longer text would be cut. On its first
// show a dialog calls Grow: its least size becomes at least its layout's, and it grows to that,
// and wider by what its table lacks (TableWidgetResizeScale::PrepareWiderTable), within the room
// of its screen. GUI thread only.

#include "service_plugin/ServicePluginExport.h"

class QWidget;

namespace kvo {

class YMR_SERVICE_EXPORT DialogFit
{
public:
    // extraWidth: pixels the window's contents lack beyond its layout's least size (0: none).
    static void Grow(QWidget& window, int extraWidth = 0);
    // The width a window may grow to: its screen's available width; no limit on the offscreen
    // platform, whose screen is a nominal 800 x 600 pixels that nobody looks at.
    static int RoomWidth(const QWidget& window);

private:
    DialogFit() = delete;
};

} // namespace kvo
