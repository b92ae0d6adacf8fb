/*
 * Stores the camera and the fade a render hands over and marks each as present until reset
 * restores the defaults.
 */
#include "YMR_Timeliner/TimelineRenderer.h"

namespace kvo {

void TimelineRenderer::reset()
{
    *this = TimelineRenderer();
}

void TimelineRenderer::setView(const ViewPoint& view)
{
    m_view = view;
    m_hasView = true;
}

void TimelineRenderer::setFade(const std::array<uint8_t, 3>& color, float opacity)
{
    m_fadeColor = color;
    m_fadeOpacity = opacity;
    m_hasFade = true;
}

} // namespace kvo
