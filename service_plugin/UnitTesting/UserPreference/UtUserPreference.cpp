/*
 * Checks that a user preference survives a save and a read, judging both cases by comparing a new
 * read with the copy in m_userPreference. Setup takes that copy after switching to Admin, so it
 * has to run before any case. P01 saves first and then compares, P02 only compares, and Cleanup
 * switches to Admin again.
 */
#include "service_plugin/UnitTesting/UserPreference/UtUserPreference.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/UserPreferenceManager.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

UtUserPreference::UtUserPreference()
{
    SetSetId(QStringLiteral("TKQ-7498"));
    SetName(QStringLiteral("User Preference"));
}

UtUserPreference::~UtUserPreference() = default;

bool UtUserPreference::Setup()
{
    return Guarded(logsrc::UtUserPreference, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        UserPreferenceManager* preferences = UnitTestManager::GetUserPreferenceManager();
        // Without a manager the member keeps its earlier value; RunCase asks for the manager again
        // and fails the case if it is still null.
        if (preferences) {
            m_userPreference = preferences->GetUserPreference(false);
        }
    });
}

bool UtUserPreference::Cleanup()
{
    return Guarded(logsrc::UtUserPreference, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

void UtUserPreference::Run(UtRunSet& runSet)
{
    UnitTestManager::SetAccessInfo(GetAccessInfo());
    runSet.AddCase(QStringLiteral("P01"));
    runSet.AddCase(QStringLiteral("P02"));
    RunListed(runSet);
}

bool UtUserPreference::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    UserPreferenceManager* preferences = UnitTestManager::GetUserPreferenceManager();
    if (!preferences) {
        return false;
    }
    // The number selects the case, P01 being 1 and P02 being 2; any other number fails.
    switch (CaseNumber(caseId)) {
    case 1:
        WriteLine(QStringLiteral("(%1) Saving user preference...").arg(CaseKey()));
        // The save drops its own failures: what the service holds afterwards tells.
        return Guarded(logsrc::UtUserPreference, __LINE__, [&] { preferences->SaveUserPreference(true); }) &&
               readBackEquals();
    case 2:
        WriteLine(QStringLiteral("(%1) Getting user preference...").arg(CaseKey()));
        return readBackEquals();
    default:
        return false;
    }
}

// The comparison runs only if the guarded read succeeded, so a default-constructed stored value is
// never compared after a failed read.
bool UtUserPreference::readBackEquals()
{
    UserPreferenceInfo stored;
    UserPreferenceManager* preferences = UnitTestManager::GetUserPreferenceManager();
    return Guarded(logsrc::UtUserPreference, __LINE__,
                   [&] { stored = preferences->GetUserPreference(true); }) &&
           stored == m_userPreference;
}

} // namespace kvo
