/*
 * Prepares the POST requests that listing and updating the account's models share. The overload
 * with the wait flag sets the path; the one with models goes through it and adds the body.
 */
#include "service_plugin/Operations/Http/AccountModel/OpManageAccountModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

OpManageAccountModels::OpManageAccountModels(const QString& name, const QString& version)
    : HttpOperation(name, version, POST, kstr_MIME_JSON, false)
{
}

OpManageAccountModels::~OpManageAccountModels() = default;

void OpManageAccountModels::Initialize(const AccessInfo& access, bool wait)
{
    HttpOperation::Initialize(access, wait);
    SetPath(QStringLiteral("/api/account/%1/model").arg(kstr_SCOPE_ME));
}

void OpManageAccountModels::Initialize(const AccessInfo& access, const QList<ModelInfo>& models)
{
    // The listing has an overload of its own that accepts an empty list, so this check does not
    // restrict it.
    if (models.isEmpty()) {
        throw ServiceException(logsrc::OpManageAccountModels, __LINE__, SEC_MISSING_INPUT,
                               tr("No account models are specified.").toStdWString());
    }
    Initialize(access, true);
    QString body;
    JsonUtil::ToJson(models, body);
    AddPostData(body);
}

} // namespace kvo
