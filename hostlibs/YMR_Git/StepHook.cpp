/*
 * Keeps one hook in a function-local static, which exists from its first use, whichever caller
 * comes first.
 */
#include "YMR_Git/StepHook.h"

namespace kvo::stephook {

namespace {

std::function<void(const char*)>& hook()
{
    static std::function<void(const char*)> h;
    return h;
}

} // namespace

void Set(std::function<void(const char* step)> h)
{
    hook() = std::move(h);
}

void Reach(const char* step)
{
    if (hook()) {
        hook()(step);
    }
}

} // namespace kvo::stephook
