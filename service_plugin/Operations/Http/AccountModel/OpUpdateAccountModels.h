#pragma once
// Updates models of the account (name, description, size measured again): POST with the models.

#include "service_plugin/Operations/Http/AccountModel/OpManageAccountModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpUpdateAccountModels : public OpManageAccountModels
{
    Q_OBJECT
public:
    OpUpdateAccountModels();
    ~OpUpdateAccountModels() override;

private:
    static const QString CurrentVersion;
};

} // namespace kvo
