#pragma once
// The user preference test set ("User Preference", TKQ-7498): the signed-in user's preference as
// Setup found it is saved to the service and read back unchanged.

#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

namespace kvo {

class YMR_SERVICE_EXPORT UtUserPreference : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtUserPreference();
    ~UtUserPreference() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

private:
    bool readBackEquals();

    UserPreferenceInfo m_userPreference;
};

} // namespace kvo
