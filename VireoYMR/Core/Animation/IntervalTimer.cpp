#include "VireoYMR/Core/Animation/IntervalTimer.h"

#include <QObject>
#include <QTimerEvent>

#include <cmath>
#include <limits>
#include <new>

namespace Vireo {

// The Qt object that owns the timer id and turns its events into Tick() calls.
class IntervalTimer::Private : public QObject
{
public:
    explicit Private(IntervalTimer* owner_) : owner(owner_) {}

    IntervalTimer* owner;
    bool repeat = false;
    int id = 0; // 0: not running
    bool inTick = false;

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (!owner || event->timerId() != id) {
            return;
        }
        if (!repeat) {
            owner->Stop();
        }
        inTick = true;
        owner->Tick();
        // The owner may have been destroyed inside Tick(); it then left this object to Qt.
        inTick = false;
    }
};

IntervalTimer::IntervalTimer() : d(new (std::nothrow) Private(this)) {}

IntervalTimer::~IntervalTimer()
{
    Stop();
    if (!d) {
        return;
    }
    if (d->inTick) {
        // Destroyed by its own Tick(): the event handler still runs on the private object.
        d->owner = nullptr;
        d->deleteLater();
    } else {
        delete d;
    }
}

bool IntervalTimer::Start(double seconds, bool repeat)
{
    if (!d) {
        return false;
    }
    Stop();
    d->repeat = repeat;
    const double ms = std::trunc(seconds * 1000.0);
    if (!(ms >= 0.0) || ms > double(std::numeric_limits<int>::max())) {
        return false;
    }
    const int id = d->startTimer(int(ms), Qt::PreciseTimer);
    if (id == 0) {
        return false;
    }
    d->id = id;
    return true;
}

void IntervalTimer::Stop()
{
    if (d && d->id != 0) {
        d->killTimer(d->id);
        d->id = 0;
    }
}

bool IntervalTimer::IsRunning() const
{
    return d && d->id != 0;
}

} // namespace Vireo
