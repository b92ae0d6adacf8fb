#pragma once
// The notification test set ("Notification", TKQ-4439): messages of four kinds (plain, non-Latin,
// special characters, long) are posted to a test group. Setup stops when the group cannot be found;
// Cleanup deletes it only when this run made it.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtNotification : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtNotification();
    ~UtNotification() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    bool sendNotification(const QString& message);

    AccountGroupInfo m_testGroup;
    bool m_groupCreated = false;
};

} // namespace kvo
