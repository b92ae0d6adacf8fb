/*
 * Begin saves the extents and clears the axis choice; Update picks an axis once and then derives
 * the extents from the saved ones, so rounding does not build up and returning to the lock
 * position restores them.
 */
#include "VireoYMR/Core/Navigation/Zoom2DOperation.h"

#include "VireoYMR/Core/Navigation/NavigationHost.h"

#include <cmath>
#include <cstdlib>

namespace Vireo {

void Zoom2DOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    if (host) {
        const CameraPose* camera = host->GetCamera();
        m_startWidth = camera->viewWidth;
        m_startHeight = camera->viewHeight;
    }
    m_axis = Undecided;
}

void Zoom2DOperation::Update(double, CameraPose& camera)
{
    if (!m_host) {
        return;
    }
    const int dx = m_current.x - m_press.x;
    const int dy = m_current.y - m_press.y;
    if (m_axis == Undecided && std::abs(dx) + std::abs(dy) > 10) {
        // A motion of 7 across and 4 down (sum 11) picks Horizontal; equal distances pick
        // Vertical.
        m_axis = std::abs(dx) > std::abs(dy) ? Horizontal : Vertical;
        // Counting from here and not from the press makes the scale start at 1, without a jump
        // when the threshold is crossed.
        m_lockPosition = m_axis == Horizontal ? m_current.x : m_current.y;
    }
    if (m_axis == Undecided) {
        return;
    }
    const int position = m_axis == Horizontal ? m_current.x : m_current.y;
    // The single-precision value of 1.005: the scale users know from the view.
    const double k = std::pow(1.0049999952316284, double(position - m_lockPosition));
    camera.viewWidth = k * m_startWidth;
    camera.viewHeight = k * m_startHeight;
}

} // namespace Vireo
