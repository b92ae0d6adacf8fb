#pragma once
// Has the service send an e-mail for the signed-in user's account: POST "/api/account/@me/email"
// with the e-mail object {"Sender", "Recipient", "Subject", "Message", "AttachmentName",
// "AttachmentContent"}. Unsigned JSON; the reply is not read.

#include "service_plugin/Common/EmailInfo.h"
#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpSendEmail : public HttpOperation
{
    Q_OBJECT
public:
    OpSendEmail();
    ~OpSendEmail() override;

    using HttpOperation::Initialize;
    // Waits; checks nothing.
    void Initialize(const AccessInfo& access, const EmailInfo& email);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
