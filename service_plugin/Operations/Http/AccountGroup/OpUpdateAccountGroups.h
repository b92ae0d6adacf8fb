#pragma once
// Changes groups of the account: POST with the groups, as for adding.

#include "service_plugin/Operations/Http/AccountGroup/OpManageAccountGroups.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpUpdateAccountGroups : public OpManageAccountGroups
{
    Q_OBJECT
public:
    OpUpdateAccountGroups();
    ~OpUpdateAccountGroups() override;

private:
    static const QString CurrentVersion;
};

} // namespace kvo
