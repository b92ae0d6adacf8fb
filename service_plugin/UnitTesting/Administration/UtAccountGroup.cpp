/*
 * Runs the account group cases against the service through GroupManager, signed in as the
 * administrator. Setup notes the ids of matching groups that exist already, and both the listing
 * case and Cleanup skip those ids. The cases depend on each other through m_groups: the listing
 * case fills it, and the update and delete cases then work on what it holds.
 */
#include "service_plugin/UnitTesting/Administration/UtAccountGroup.h"

#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kAccountGroupSetId = QStringLiteral("TKQ-5514");
const QString kAccountGroupTestGroup = kAccountGroupSetId + QStringLiteral(" Test Group");
const QString kAccountGroupUnicodeGroup = kstr_UT_UNICODE_TEXT + kAccountGroupTestGroup;

// Matches by substring, so one filter finds the plain names with a suffix, such as "TKQ-5514 Test
// Group 1", as well as the name that has the Unicode text in front. A new test group must keep
// this text in its name, or Cleanup will not find it.
QList<AccountGroupInfo> filterTestGroups(const QList<AccountGroupInfo>& groups)
{
    QList<AccountGroupInfo> found;
    for (const AccountGroupInfo& group : groups) {
        if (group.GetGroupName().contains(kAccountGroupTestGroup)) {
            found.append(group);
        }
    }
    return found;
}

} // namespace

UtAccountGroup::UtAccountGroup()
{
    SetSetId(kAccountGroupSetId);
    SetName(QStringLiteral("Account Group"));
}

UtAccountGroup::~UtAccountGroup() = default;

bool UtAccountGroup::Setup()
{
    return Guarded(logsrc::UtAccountGroup, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        // Test groups that were there before this run are not this run's to change or delete.
        QList<AccountGroupInfo> groups;
        GroupManager::ListAccountGroups(GetAccessInfo(), groups);
        m_existing.clear();
        for (const AccountGroupInfo& group : filterTestGroups(groups)) {
            m_existing.insert(group.GetGroupId());
        }
    });
}

bool UtAccountGroup::Cleanup()
{
    return Guarded(logsrc::UtAccountGroup, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        QList<AccountGroupInfo> groups;
        GroupManager::ListAccountGroups(GetAccessInfo(), groups);
        // The list is built afresh from the service, not taken from the cases, so groups are also
        // found when a run stopped before P03 had listed them.
        m_groups.clear();
        for (const AccountGroupInfo& group : filterTestGroups(groups)) {
            if (!m_existing.contains(group.GetGroupId())) {
                m_groups.append(group);
            }
        }
        GroupManager::DeleteAccountGroups(GetAccessInfo(), m_groups);
        m_groups.clear();
    });
}

void UtAccountGroup::Run(UtRunSet& runSet)
{
    // The order matters, not the numbers: P04 and P01 create three groups, P03 collects them with
    // their ids, P05 changes them and P02 deletes them.
    for (const char* id : {"P04", "P01", "P03", "P05", "P02"}) {
        runSet.AddCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtAccountGroup::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const AccessInfo access = GetAccessInfo();
    // The line number is passed in because __LINE__ inside the lambda would be the same for every
    // case.
    auto step = [this](const char* text, int line, const std::function<void()>& call) {
        WriteLine(QStringLiteral("(%1) ").arg(CaseKey()) + QLatin1String(text));
        return Guarded(logsrc::UtAccountGroup, line, call);
    };
    switch (CaseNumber(caseId)) {
    case 4: {
        // The id is 0 because the group does not exist yet; P03 reads the real ids back from the
        // service.
        const QList<AccountGroupInfo> groups = {AccountGroupInfo(0, kAccountGroupUnicodeGroup)};
        return step("Adding account groups...", __LINE__,
                    [&] { GroupManager::AddAccountGroups(access, groups); });
    }
    case 1: {
        const QList<AccountGroupInfo> groups = {
            AccountGroupInfo(0, kAccountGroupTestGroup + QStringLiteral(" 0")),
            AccountGroupInfo(0, kAccountGroupTestGroup + QStringLiteral(" 1"))};
        return step("Adding account groups...", __LINE__,
                    [&] { GroupManager::AddAccountGroups(access, groups); });
    }
    case 3: {
        QList<AccountGroupInfo> groups;
        const bool listed = step("Listing account groups...", __LINE__,
                                 [&] { GroupManager::ListAccountGroups(access, groups); });
        m_groups.clear();
        for (const AccountGroupInfo& group : filterTestGroups(groups)) {
            if (!m_existing.contains(group.GetGroupId())) {
                m_groups.append(group);
            }
        }
        return listed;
    }
    case 5:
        // Changes the records in m_groups in place, so the ids that P03 listed go back with the
        // new description.
        for (AccountGroupInfo& group : m_groups) {
            group.SetGroupDescription(QStringLiteral("Used by Account Group tests"));
        }
        return step("Updating account groups...", __LINE__,
                    [&] { GroupManager::UpdateAccountGroups(access, m_groups); });
    case 2:
        return step("Deleting account groups...", __LINE__,
                    [&] { GroupManager::DeleteAccountGroups(access, m_groups); });
    default:
        return false;
    }
}

} // namespace kvo
