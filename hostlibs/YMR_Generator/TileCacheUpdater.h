#pragma once
// The host's tile-cache updater: a background job that refreshes the tile cache of the open
// model. Here only its pause counter exists: imports pause it so that no tile update reads or
// writes the model while they change it. Pauses nest; updates run again when every pause was
// resumed.

#include <mutex>

namespace kvo {

class TileCacheUpdater
{
public:
    // The process-wide updater (never destroyed).
    static TileCacheUpdater& Instance();

    // pause true adds one pause, false does nothing (the host's flag for "pause only when
    // running", which has no meaning without a thread).
    void pauseUpdateThread(bool pause);
    // Takes back one pause; a resume without a pause is ignored.
    void resumeUpdateThread();
    bool isPaused() const;
    int pauseCount() const;

private:
    TileCacheUpdater() = default;

    mutable std::mutex m_mutex;
    int m_pauses = 0;
};

} // namespace kvo
