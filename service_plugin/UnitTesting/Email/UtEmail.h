#pragma once
// The e-mail test set ("Email", TKQ-4744): one e-mail with a small text attachment goes from and to
// the signed-in account user through the service.

#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtEmail : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtEmail();
    ~UtEmail() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    bool sendTestEmail(const QString& subject, const QString& message, const QString& attachmentName,
                       const QString& attachmentContent);
};

} // namespace kvo
