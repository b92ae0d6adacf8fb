#pragma once
// The signed-in user's preference record: "/api/user/@me/preference". Unsigned JSON.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageUserPreference : public HttpOperation
{
    Q_OBJECT
public:
    OpManageUserPreference(const QString& name, const QString& version, HttpMethod method);
    ~OpManageUserPreference() override;

    void Initialize(const AccessInfo& access, bool wait) override;
};

} // namespace kvo
