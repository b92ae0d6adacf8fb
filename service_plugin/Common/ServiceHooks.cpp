/*
 * Keeps the replaceable access function in a hook table and calls it on each request, so callers
 * get the record of that moment and not a stored one.
 */
#include "service_plugin/Common/ServiceHooks.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/HookTable.h"

namespace kvo {

namespace {

struct ServiceHookSet
{
    ServiceHooks::CurrentAccessFunction currentAccess;
};

HookTable<ServiceHookSet>& serviceHooks()
{
    // Built on first use, which C++ makes thread-safe, so a hook can be set even during static
    // initialisation.
    static HookTable<ServiceHookSet> table;
    return table;
}

} // namespace

void ServiceHooks::SetCurrentAccess(CurrentAccessFunction function)
{
    serviceHooks().Set(&ServiceHookSet::currentAccess, std::move(function));
}

void ServiceHooks::Reset()
{
    serviceHooks().Reset();
}

AccessInfo ServiceHooks::GetCurrentAccess()
{
    const auto f = serviceHooks().Get(&ServiceHookSet::currentAccess);
    // Without a function, callers get a default-constructed record and need no check of their own.
    return f ? f() : AccessInfo();
}

} // namespace kvo
