/*
 * Prepares a single POST that hands an e-mail to the service. Initialize sets the path and writes
 * the message as the JSON body; reply parsing is not overridden, so callers learn only what the
 * base operation reports.
 */
#include "service_plugin/Operations/Http/Email/OpSendEmail.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString OpSendEmail::CurrentVersion = QStringLiteral("2.0.0");

OpSendEmail::OpSendEmail()
    : HttpOperation(QStringLiteral("sendemail"), CurrentVersion, POST, kstr_MIME_JSON, false)
{
}

OpSendEmail::~OpSendEmail() = default;

void OpSendEmail::Initialize(const AccessInfo& access, const EmailInfo& email)
{
    HttpOperation::Initialize(access, true);
    SetPath(QStringLiteral("/api/account/%1/email").arg(kstr_SCOPE_ME));
    QString body;
    JsonUtil::ToJson(email, body);
    AddPostData(body);
}

} // namespace kvo
