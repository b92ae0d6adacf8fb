/*
 * Counts nested pauses under a mutex; being paused just means a count above zero.
 */
#include "YMR_Generator/TileCacheUpdater.h"

namespace kvo {

TileCacheUpdater& TileCacheUpdater::Instance()
{
    // Not deleted, so it stays usable while static objects are destroyed at exit.
    static TileCacheUpdater* instance = new TileCacheUpdater();
    return *instance;
}

void TileCacheUpdater::pauseUpdateThread(bool pause)
{
    if (pause) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pauses;
    }
}

void TileCacheUpdater::resumeUpdateThread()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stopping at zero keeps a surplus resume from cancelling a later pause.
    if (m_pauses > 0) {
        --m_pauses;
    }
}

bool TileCacheUpdater::isPaused() const
{
    return pauseCount() > 0;
}

int TileCacheUpdater::pauseCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pauses;
}

} // namespace kvo
