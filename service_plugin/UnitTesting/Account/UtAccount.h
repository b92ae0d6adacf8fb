#pragma once
// The account test set ("Account", TKQ-6320): the service answers and knows the suite's account.

#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtAccount : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtAccount();
    ~UtAccount() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;
};

} // namespace kvo
