#pragma once
// The built-in service test suite's state that the managers read: the access (service, account,
// group) that the scenario steps run against. The runner sets it before a scenario test; it is
// empty until then. Any thread: reads and writes take a lock.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"

namespace kvo {

class YMR_SERVICE_EXPORT UnitTestManager
{
public:
    static void SetAccessInfo(const AccessInfo& access);
    static AccessInfo GetAccessInfo();

private:
    UnitTestManager() = delete;
};

} // namespace kvo
