/*
 * Prepares the form post that creates account models. The endpoint is fixed at construction;
 * Initialize only adds the two form fields, each holding a JSON text.
 */
#include "service_plugin/Operations/Http/AccountModel/OpCreateAccountModels.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpCreateAccountModels::CurrentVersion = QStringLiteral("2.0.0");

OpCreateAccountModels::OpCreateAccountModels()
    : HttpOperation(QStringLiteral("createaccountmodels"), CurrentVersion, POST, kstr_MIME_FORM, false)
{
    // Set once here: Initialize sets no path of its own and relies on this one.
    SetPath(kstr_FORM_ENDPOINT_PATH);
}

OpCreateAccountModels::~OpCreateAccountModels() = default;

void OpCreateAccountModels::Initialize(const AccessInfo& access, const QList<ModelInfo>& models)
{
    if (models.isEmpty()) {
        throw ServiceException(logsrc::OpCreateAccountModels, __LINE__, SEC_MISSING_INPUT,
                               tr("No account models are specified.").toStdWString());
    }
    HttpOperation::Initialize(access, true);
    QString clientInfo;
    // The false argument is what keeps the access tokens out of this field.
    JsonUtil::ToJson(GetClientInfo(false), clientInfo);
    AddQueryItem(QStringLiteral("ClientInfo"), clientInfo);
    QString list;
    JsonUtil::ToJson(models, list);
    AddQueryItem(QStringLiteral("AccountModels"), list);
}

} // namespace kvo
