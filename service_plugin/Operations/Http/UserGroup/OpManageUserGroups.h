#pragma once
// The groups of one user: POST "/api/account/<@me, or @all when the access names no account>/user/
// <user id, or @me below 1>/group". Unsigned JSON; waits; checks nothing.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageUserGroups : public HttpOperation
{
    Q_OBJECT
public:
    // "listusergroups", POST.
    OpManageUserGroups();
    ~OpManageUserGroups() override;

    using HttpOperation::Initialize;
    void Initialize(const AccessInfo& access, int userId);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
