/*
 * Fixes what reading and saving the preference have in common: the path, the JSON type and the
 * unsigned request. Derived classes choose name, version and method.
 */
#include "service_plugin/Operations/Http/UserPreference/OpManageUserPreference.h"

#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

OpManageUserPreference::OpManageUserPreference(const QString& name, const QString& version, HttpMethod method)
    : HttpOperation(name, version, method, kstr_MIME_JSON, false)
{
}

OpManageUserPreference::~OpManageUserPreference() = default;

void OpManageUserPreference::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/api/user/%1/preference").arg(kstr_SCOPE_ME));
}

} // namespace kvo
