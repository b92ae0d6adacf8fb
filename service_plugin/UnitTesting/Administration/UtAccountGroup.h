#pragma once
// The account group test set ("Account Group", TKQ-5514): groups are created (also one with a
// non-Latin name), listed, changed and deleted. Only groups this run created are changed and
// deleted; a test group left from before is left alone.

#include "service_plugin/Common/AccountGroupInfo.h"

#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include <QList>
#include <QSet>

namespace kvo {

class YMR_SERVICE_EXPORT UtAccountGroup : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtAccountGroup();
    ~UtAccountGroup() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    QList<AccountGroupInfo> m_groups;
    QSet<int> m_existing;
};

} // namespace kvo
