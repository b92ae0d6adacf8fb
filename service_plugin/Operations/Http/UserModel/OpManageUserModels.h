#pragma once
// The groups and models of one user: POST "/api/account/@me/user/<user id, or @me below 1>/model".
// Unsigned JSON; waits; no body.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageUserModels : public HttpOperation
{
    Q_OBJECT
public:
    // "listusermodels", POST.
    OpManageUserModels();
    ~OpManageUserModels() override;

    using HttpOperation::Initialize;
    void Initialize(const AccessInfo& access, int userId);
    // The path followed by "/" and suffix.
    void AppendPathSuffix(const QString& suffix);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
