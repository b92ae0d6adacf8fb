#pragma once
// The service's current access record, for the records that fall back to it (the user
// preference's effective group) and the managers that work in it. The plug-in sets it when it
// loads; until then, and after Reset, it is an empty record. The function may be called from any
// thread, so it must be safe there too.

#include "service_plugin/ServicePluginExport.h"

#include <functional>

namespace kvo {

class AccessInfo;

class YMR_SERVICE_EXPORT ServiceHooks
{
public:
    using CurrentAccessFunction = std::function<AccessInfo()>;

    static void SetCurrentAccess(CurrentAccessFunction function);
    // Back to the default above.
    static void Reset();

    static AccessInfo GetCurrentAccess();

private:
    ServiceHooks() = delete;
};

} // namespace kvo
