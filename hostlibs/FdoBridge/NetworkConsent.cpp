/*
 * Counts the living consents per thread, so an inner scope's end leaves the outer one in force.
 */
#include "FdoBridge/NetworkConsent.h"

namespace fdo {

namespace {
thread_local int depth = 0;
} // namespace

NetworkConsent::NetworkConsent()
{
    ++depth;
}

NetworkConsent::~NetworkConsent()
{
    --depth;
}

bool NetworkConsent::Granted()
{
    return depth > 0;
}

} // namespace fdo
