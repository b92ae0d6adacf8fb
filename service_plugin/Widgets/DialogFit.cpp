/*
 * Raises a window's least size to its layout's and then enlarges the window, limiting only the
 * width to the screen.
 */
#include "service_plugin/Widgets/DialogFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kvo {

int DialogFit::RoomWidth(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return QWIDGETSIZE_MAX;
    }
    return screen->availableGeometry().width();
}

void DialogFit::Grow(QWidget& window, int extraWidth)
{
    QSize wanted = window.size();
    if (QLayout* layout = window.layout()) {
        const QSize least = layout->totalMinimumSize();
        window.setMinimumSize(window.minimumSize().expandedTo(least));
        wanted = wanted.expandedTo(least);
    }
    // The width is read again because setMinimumSize may already have enlarged the window; the
    // extra comes on top of that.
    wanted.setWidth(std::max(wanted.width(), window.width() + std::max(0, extraWidth)));
    // At width 400 with 100 extra and room for 450, the result is 450; a window already wider than
    // the room keeps its width.
    wanted.setWidth(std::max(window.width(), std::min(wanted.width(), RoomWidth(window))));
    if (wanted != window.size()) {
        window.resize(wanted);
    }
}

} // namespace kvo
