/*
 * Builds the request path for a user's models and lets callers lengthen it.
 */
#include "service_plugin/Operations/Http/UserModel/OpManageUserModels.h"

#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpManageUserModels::CurrentVersion = QStringLiteral("2.0.0");

OpManageUserModels::OpManageUserModels()
    : HttpOperation(QStringLiteral("listusermodels"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpManageUserModels::~OpManageUserModels() = default;

void OpManageUserModels::Initialize(const AccessInfo& access, int userId)
{
    HttpOperation::Initialize(access, true);
    // User 42 gives ".../user/42/model"; 0 or a negative id gives ".../user/@me/model".
    SetPath(QStringLiteral("/api/account/%1/user/%2/model")
                .arg(kstr_SCOPE_ME, userId < 1 ? kstr_SCOPE_ME : QString::number(userId)));
}

void OpManageUserModels::AppendPathSuffix(const QString& suffix)
{
    // Call it after Initialize, which replaces the path. Each call adds another segment: "a" then
    // "b" ends in "/model/a/b".
    SetPath(GetPath() + QLatin1Char('/') + suffix);
}

} // namespace kvo
