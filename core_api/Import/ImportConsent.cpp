/*
 * Counts the living consents per thread, so the end of an inner scope leaves the outer grant
 * standing.
 */
#include "core_api/Import/ImportConsent.h"

namespace kvo::api {

namespace {
thread_local int depth = 0;
} // namespace

ImportConsent::ImportConsent()
{
    ++depth;
}

ImportConsent::~ImportConsent()
{
    --depth;
}

bool ImportConsent::Granted()
{
    return depth > 0;
}

} // namespace kvo::api
