#include "YMR_Visualization/RGXView.h"

namespace kvo {

RGXView::RGXView() : m_context(std::make_unique<RGXGraphicsContext>()) {}

RGXView::~RGXView() = default;

void RGXView::pauseAnimation()
{
    ++m_pauses;
}

bool RGXView::unpauseAnimation()
{
    int n = m_pauses.load();
    // Never below zero, even when two threads unpause the last pause at once.
    while (n > 0) {
        if (m_pauses.compare_exchange_weak(n, n - 1)) {
            return true;
        }
    }
    return false;
}

} // namespace kvo
