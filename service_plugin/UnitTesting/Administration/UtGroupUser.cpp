/*
 * Adds, lists, changes and deletes members of one test group and checks that invalid memberships
 * are refused. Setup creates the group and records it in m_ledger, which lets a later run
 * recognise a group left behind as the suite's own; Cleanup deletes it and takes the record out
 * again. The cases pass members on through m_users and must run in the order Run sets. Each goes
 * through a small helper that logs the step and compares the guarded call's outcome with the one
 * expected.
 */
#include "service_plugin/UnitTesting/Administration/UtGroupUser.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kGroupUserSetId = QStringLiteral("TKQ-5957");
const QString kGroupUserTestGroup = kGroupUserSetId + QStringLiteral(" Test Group");
const QString kGroupUserInvalidEmail = QStringLiteral("InvalidEmail");
const QString kGroupUserInvalidRole = QStringLiteral("InvalidRole");
const QString kPublisher = QStringLiteral("Publisher");
const QString kAuthor = QStringLiteral("Author");
const QString kReader = QStringLiteral("Reader");

// Looks for the exact name and otherwise returns a new record with id 0. An id above 0 therefore
// means that the group exists on the service, and the rest of the class tests for that.
AccountGroupInfo findTestGroup(const QList<AccountGroupInfo>& groups)
{
    for (const AccountGroupInfo& group : groups) {
        if (group.GetGroupName() == kGroupUserTestGroup) {
            return group;
        }
    }
    AccountGroupInfo fresh(0, kGroupUserTestGroup);
    fresh.SetGroupDescription(QStringLiteral("Used by Group User tests"));
    return fresh;
}

} // namespace

UtGroupUser::UtGroupUser() : m_ledger(GetAccessInfo())
{
    SetSetId(kGroupUserSetId);
    SetName(QStringLiteral("Group User"));
    // An empty list gives the new record, ready for Setup to add.
    m_testGroup = findTestGroup({});
}

UtGroupUser::~UtGroupUser() = default;

bool UtGroupUser::Setup()
{
    return Guarded(logsrc::UtGroupUser, __LINE__, [this] {
        const AccessInfo access = GetAccessInfo();
        m_emails = UnitTestConfig::GroupUserEmails();
        // Checked before anything on the service is touched, so a poor configuration leaves no
        // group behind.
        if (m_emails.size() < 3) {
            throw ServiceException(logsrc::UtGroupUser, __LINE__, SEC_INVALID_ARGUMENT,
                                   std::wstring(L"The test configuration names no three group user addresses "
                                                L"(ServiceTests/GroupUserEmails)."));
        }
        m_emails = m_emails.mid(0, 3);
        QList<AccountGroupInfo> groups;
        GroupManager::ListAccountGroups(access, groups);
        // A test group that an earlier run of the suite made and left (a run killed midway) goes
        // now; one of that name that the suite did not make is not its to delete.
        const AccountGroupInfo left = findTestGroup(groups);
        if (left.GetGroupId() > 0) {
            // The name alone is not enough to delete a group: its id must also be in the ledger.
            // Otherwise Setup stops with an error and the group stays as it is.
            if (!m_ledger.HasGroup(left.GetGroupId())) {
                throw ServiceException(
                    logsrc::UtGroupUser, __LINE__, SEC_CLEAN_TEST_DATA,
                    QStringLiteral("Failed to clean %1 test data: the group \"%2\" exists already and "
                                   "this suite did not make it.")
                        .arg(GetName(), kGroupUserTestGroup)
                        .toStdWString());
            }
            WriteLine(QStringLiteral("Removing the group \"%1\" (%2) that an earlier run left ...")
                          .arg(left.GetGroupName())
                          .arg(left.GetGroupId()));
            QList<GroupUserInfo> members;
            GroupUserManager::ListGroupUsers(access, left, members);
            // Members go before their group, and the ledger entry goes last. If a deletion throws,
            // the entry remains and the next run can still claim the group.
            GroupUserManager::DeleteGroupUsers(access, members);
            GroupManager::DeleteAccountGroups(access, {left});
            m_ledger.RemoveGroup(left.GetGroupId());
        }
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(access, users, true);
        // Taken before any case runs, because adding a member can create an account user. Cleanup
        // needs to know which of the addresses were there beforehand.
        m_existingAccountUsers.clear();
        for (const AccountUserInfo& user : users) {
            if (m_emails.contains(user.GetUserEmail())) {
                m_existingAccountUsers.append(user.GetUserEmail());
            }
        }
        GroupManager::AddAccountGroups(access, {m_testGroup});
        // The group was added with id 0, so it is listed again to learn the id that the
        // memberships and the ledger need.
        GroupManager::ListAccountGroups(access, groups);
        m_testGroup = findTestGroup(groups);
        // A group that cannot be recorded is an error, since a later run would refuse to remove
        // it.
        if (m_testGroup.GetGroupId() > 0 && !m_ledger.AddGroup(m_testGroup)) {
            throw ServiceException(
                logsrc::UtGroupUser, __LINE__, SEC_CLEAN_TEST_DATA,
                QStringLiteral("Failed to prepare %1 test data: the group \"%2\" could not be "
                               "recorded in %3.")
                    .arg(GetName(), kGroupUserTestGroup, m_ledger.File())
                    .toStdWString());
        }
    });
}

bool UtGroupUser::Cleanup()
{
    return Guarded(logsrc::UtGroupUser, __LINE__, [this] {
        const AccessInfo access = GetAccessInfo();
        // Only the account users that this run's memberships made.
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(access, users, true);
        QList<AccountUserInfo> made;
        for (const AccountUserInfo& user : users) {
            // With addresses a, b and c configured and b an account user beforehand, a and c are
            // deleted and b stays.
            if (m_emails.contains(user.GetUserEmail()) &&
                !m_existingAccountUsers.contains(user.GetUserEmail())) {
                made.append(user);
            }
        }
        UserManager::DeleteAccountUsers(access, made);
        if (m_testGroup.GetGroupId() > 0) {
            QList<GroupUserInfo> members;
            GroupUserManager::ListGroupUsers(access, m_testGroup, members);
            GroupUserManager::DeleteGroupUsers(access, members);
            GroupManager::DeleteAccountGroups(access, {m_testGroup});
            m_ledger.RemoveGroup(m_testGroup.GetGroupId());
            // Back to a record with id 0, so a second Cleanup skips this block and a new Setup can
            // add the group again.
            m_testGroup = findTestGroup({});
        }
    });
}

void UtGroupUser::Run(UtRunSet& runSet)
{
    // The order carries the state. The first nine expect refusals while no test address is a
    // member yet. P06 adds the publisher, N13 tries the same again, and P09 adds the other two.
    // P12 and P11 empty the group, P02 to P04 add the three back as existing account users, P10
    // lists them and P25 changes their roles.
    for (const char* id : {"N14", "N15", "N16", "N17", "N19", "N20", "N21", "N22", "N23", "P06", "N13", "P09",
                           "P12", "P11", "P02", "P03", "P04", "P10", "P25"}) {
        runSet.AddCase(QLatin1String(id));
    }
    for (const char* id : {"P01", "P05", "P08", "N18", "N24"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    RunListed(runSet);
}

// Builds a membership in the test group for an address. The user id is 0, so the address alone
// names the user; addExistingUser puts in the real id afterwards.
GroupUserInfo UtGroupUser::member(const QString& role, const QString& email) const
{
    return GroupUserInfo(m_testGroup.GetGroupId(), 0, role, m_testGroup.GetDefaultGroupStatus(), QString(),
                         QString(), email, m_testGroup.GetGroupName(), 0);
}

bool UtGroupUser::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    if (m_emails.size() < 3) {
        return false;
    }
    const QString& publisher = m_emails[0];
    const QString& author = m_emails[1];
    const QString& reader = m_emails[2];
    // The same membership without a group id or name, for the cases where the service has no group
    // to put the user in.
    auto noGroup = [this](const QString& role, const QString& email) {
        GroupUserInfo record = member(role, email);
        record.SetGroupId(0);
        record.SetGroupName(QString());
        return record;
    };
    switch (CaseNumber(caseId)) {
    case -14: {
        GroupUserInfo admin = member(QStringLiteral("Admin"), publisher);
        admin.SetAdminFlag(1);
        return addNewUsers({admin}, false);
    }
    // Must be refused because the publisher is not a member yet; P06 adds that address later in
    // the run.
    case -15:
        return deleteUsers({member(kPublisher, publisher)}, false);
    case -16:
        return addNewUsers({member(kGroupUserInvalidRole, publisher)}, false);
    case -17:
        return addNewUsers({member(QString(), publisher)}, false);
    case -19:
        return addNewUsers({member(kPublisher, QString())}, false);
    case -20:
        return addNewUsers({member(kPublisher, kGroupUserInvalidEmail)}, false);
    // The bad address stands between two good ones, so the request must fail as a whole although
    // most of it is valid.
    case -21:
        return addNewUsers(
            {member(kPublisher, publisher), member(kAuthor, kGroupUserInvalidEmail), member(kReader, reader)},
            false);
    case -22:
        return addNewUsers({noGroup(kPublisher, publisher)}, false);
    case -23:
        return addNewUsers({noGroup(kPublisher, publisher), noGroup(kAuthor, author)}, false);
    case 6:
        return addNewUsers({member(kPublisher, publisher)}, true);
    // The same request as P06, which must now be refused because the membership exists.
    case -13:
        return addNewUsers({member(kPublisher, publisher)}, false);
    case 9:
        return addNewUsers({member(kAuthor, author), member(kReader, reader)}, true);
    // Sets the first member aside and deletes the others in one call, then keeps the first in
    // m_users for P11. With three members listed, two go here and the last one there, which covers
    // both a list and a single record.
    case 12: {
        m_users.clear();
        if (!listUsers(m_users)) {
            return false;
        }
        const GroupUserInfo first = m_users.isEmpty() ? GroupUserInfo() : m_users.takeFirst();
        const bool deleted = deleteUsers(m_users, true);
        m_users = {first};
        return deleted;
    }
    case 11:
        return deleteUsers(m_users, true);
    case 2:
        return addExistingUser(publisher, kPublisher);
    case 3:
        return addExistingUser(author, kAuthor);
    case 4:
        return addExistingUser(reader, kReader);
    case 10: {
        QList<GroupUserInfo> listed;
        const bool ok = listUsers(listed);
        // Narrowed to the configured addresses, so that P25 does not change the role of any other
        // member of the group.
        m_users = testMembers(listed);
        return ok;
    }
    case 25:
        // Swaps author and reader in the records P10 stored. The else matters: without it, an
        // author just turned into a reader would be turned back at once. Other roles keep their
        // value.
        for (GroupUserInfo& user : m_users) {
            if (user.GetGroupUserRole() == kAuthor) {
                user.SetGroupUserRole(kReader);
            } else if (user.GetGroupUserRole() == kReader) {
                user.SetGroupUserRole(kAuthor);
            }
        }
        return updateUsers(m_users);
    default:
        return false;
    }
}

QList<GroupUserInfo> UtGroupUser::testMembers(const QList<GroupUserInfo>& users) const
{
    QList<GroupUserInfo> found;
    for (const GroupUserInfo& user : users) {
        if (m_emails.contains(user.GetUserEmail())) {
            found.append(user);
            // No more than three addresses are kept in m_emails, so the search can end at the
            // third match.
            if (found.size() == 3) {
                break;
            }
        }
    }
    return found;
}

bool UtGroupUser::listUsers(QList<GroupUserInfo>& users)
{
    WriteLine(QStringLiteral("(%1) Listing group users...").arg(CaseKey()));
    return Guarded(logsrc::UtGroupUser, __LINE__,
                   [&] { GroupUserManager::ListGroupUsers(GetAccessInfo(), m_testGroup, users); });
}

// Returns true when the outcome is the expected one: a refused call with expectSuccess false
// counts as a pass.
bool UtGroupUser::addNewUsers(const QList<GroupUserInfo>& users, bool expectSuccess)
{
    WriteLine(QStringLiteral("(%1) Adding new users to an existing group...").arg(CaseKey()));
    return Guarded(logsrc::UtGroupUser, __LINE__,
                   [&] { GroupUserManager::AddGroupUsers(GetAccessInfo(), users); }) == expectSuccess;
}

// Adds a member by the id of an account user instead of by address alone. The address must be an
// account user by this point, which P06 and P09 bring about earlier in the run; otherwise the case
// throws and fails.
bool UtGroupUser::addExistingUser(const QString& email, const QString& role)
{
    WriteLine(QStringLiteral("(%1) Adding existing users to an existing group...").arg(CaseKey()));
    return Guarded(logsrc::UtGroupUser, __LINE__, [&] {
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(GetAccessInfo(), users, false);
        // An empty list and a missing address are reported with different error codes, so the log
        // shows which of the two happened.
        if (users.isEmpty()) {
            throw ServiceException(logsrc::UtGroupUser, __LINE__, SEC_USER_MISSING,
                                   std::wstring(L"No available account users."));
        }
        // 0 stands for not found, which the check after the loop relies on.
        int userId = 0;
        for (const AccountUserInfo& user : users) {
            if (user.GetUserEmail() == email) {
                userId = user.GetUserId();
                break;
            }
        }
        if (userId <= 0) {
            throw ServiceException(logsrc::UtGroupUser, __LINE__, SEC_TEST_USER_MISSING,
                                   QStringLiteral("User \"%1\" is not found.").arg(email).toStdWString());
        }
        GroupUserInfo record = member(role, email);
        record.SetUserId(userId);
        record.SetAdminFlag(role == QLatin1String("Admin") ? 1 : 0);
        GroupUserManager::AddGroupUsers(GetAccessInfo(), {record});
    });
}

// Takes no expected outcome, as the one case that uses it, P25, has to succeed.
bool UtGroupUser::updateUsers(const QList<GroupUserInfo>& users)
{
    WriteLine(QStringLiteral("(%1) Updating group users...").arg(CaseKey()));
    return Guarded(logsrc::UtGroupUser, __LINE__,
                   [&] { GroupUserManager::UpdateGroupUsers(GetAccessInfo(), users); });
}

// Serves both directions: N15 expects a refusal, P12 and P11 expect success.
bool UtGroupUser::deleteUsers(const QList<GroupUserInfo>& users, bool expectSuccess)
{
    WriteLine(QStringLiteral("(%1) Deleting group users...").arg(CaseKey()));
    return Guarded(logsrc::UtGroupUser, __LINE__,
                   [&] { GroupUserManager::DeleteGroupUsers(GetAccessInfo(), users); }) == expectSuccess;
}

} // namespace kvo
