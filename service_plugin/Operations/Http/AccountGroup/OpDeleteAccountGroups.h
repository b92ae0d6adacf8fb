#pragma once
// Deletes groups of the account: DELETE with the array of their ids (no body for none).

#include "service_plugin/Operations/Http/AccountGroup/OpManageAccountGroups.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpDeleteAccountGroups : public OpManageAccountGroups
{
    Q_OBJECT
public:
    OpDeleteAccountGroups();
    ~OpDeleteAccountGroups() override;

private:
    static const QString CurrentVersion;
};

} // namespace kvo
