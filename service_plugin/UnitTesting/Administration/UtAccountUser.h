#pragma once
// The account user test set ("Account User", TKQ-4743): users are added to and deleted from the
// account, and the service refuses invalid additions and the removal of the caller. It deletes only
// the users it added itself (the three addresses of the test configuration that were no account
// users when it started).

#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UtAccountUser : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtAccountUser();
    ~UtAccountUser() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    QStringList m_emails;
    QStringList m_created;
};

} // namespace kvo
