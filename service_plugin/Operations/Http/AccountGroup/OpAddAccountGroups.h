#pragma once
// Adds groups to the account: PUT with the groups {"GroupId", "GroupName", "GroupDescription"}.

#include "service_plugin/Operations/Http/AccountGroup/OpManageAccountGroups.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpAddAccountGroups : public OpManageAccountGroups
{
    Q_OBJECT
public:
    OpAddAccountGroups();
    ~OpAddAccountGroups() override;

private:
    static const QString CurrentVersion;
};

} // namespace kvo
