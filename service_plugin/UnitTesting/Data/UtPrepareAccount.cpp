/*
 * Builds the account's fixtures in twenty ordered steps, R01 to R20, and records the models,
 * groups and users in m_ledger once they are known to exist. Local models come first, then groups,
 * then users; memberships and publishing come last, since they look up, through ownGroups, the
 * groups that earlier steps recorded. New groups and users are told from the account's own by
 * comparing listings taken before and after the addition. Setup clears what an earlier run
 * recorded and refuses to start when the ledger cannot be written. The helpers report failure as
 * false, which fails the step.
 */
#include "service_plugin/UnitTesting/Data/UtPrepareAccount.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include <QMap>

namespace kvo {

namespace {

// The order is relied on twice: steps R13 to R15 index this list by step number, and
// addMemberships pairs each entry with the address at the same index. The strings are also sent as
// the members' roles and compared in RoleAddress, so a changed entry has to change there too.
const QStringList kPrepareRoles = {QStringLiteral("Reader"), QStringLiteral("Author"),
                                   QStringLiteral("Publisher")};
// The first five Greek capitals head the descriptions of the second model of each pair.
const QString kGreekHead = QString::fromWCharArray(L"\u0391\u0392\u0393\u0394\u0395");

// A local model made by this run, recorded when it exists.
bool createRecorded(UtFixtureLedger& ledger, const QString& name)
{
    // The path is joined without a separator, so the model directory has to end in one: "/m/" and
    // the name "A" give "/m/A.sqlite". A model that was made but could not be recorded counts as a
    // failure.
    return UnitTestManager::CreateModel(name, {}) &&
           ledger.AddLocalModel(UnitTestManager::GetModelDirectory() + name + QStringLiteral(".sqlite"));
}

bool createClosed(UtFixtureLedger& ledger, const QString& name)
{
    // The result is held over the close, so the model is closed whether or not creating and
    // recording it worked.
    const bool created = createRecorded(ledger, name);
    UnitTestManager::CloseModel();
    return created;
}

bool createWithTextures(UtFixtureLedger& ledger, const QString& name)
{
    QStringList files;
    // Recording comes before the textures: a model whose textures fail is already in the ledger
    // and can be removed later.
    return createRecorded(ledger, name) && UnitTestManager::AddRasterData(name, files);
}

// Collects every id of that name, as several groups may share one. False means the listing failed;
// true with no ids means that no such group exists, and addGroup depends on the difference.
bool groupIds(const QString& name, QList<int>& ids)
{
    QList<AccountGroupInfo> groups;
    if (!UnitTestManager::ListAccountGroups(groups)) {
        return false;
    }
    for (const AccountGroupInfo& group : groups) {
        if (group.GetGroupName() == name) {
            ids << group.GetGroupId();
        }
    }
    return true;
}

// The group the addition made is the one of that name the account did not have before: a group
// named like it that was there already is not this run's. Without the listing before, nothing is
// recorded (and the preparation fails): an account's own group must never become this run's to
// delete.
bool addGroup(UtFixtureLedger& ledger, const QString& name, const QString& description)
{
    QList<int> before;
    if (!groupIds(name, before)) {
        return false;
    }
    AccountGroupInfo group(0, name);
    group.SetGroupDescription(description);
    group.SetGroupStatus(QStringLiteral("Pending"));
    // A failed addition does not end the function here: the second listing still runs, so a group
    // that was made although the request reported failure is recorded all the same.
    const bool added = UnitTestManager::AddAccountGroup(group);
    QList<int> after;
    groupIds(name, after);
    bool recorded = true;
    for (int id : after) {
        if (!before.contains(id)) {
            // AddGroup stands left of the && so that it runs for each new id, even after another
            // could not be recorded. With before {5} and after {5, 9}, 5 is passed over and 9 is
            // recorded.
            recorded = ledger.AddGroup(AccountGroupInfo(id, name)) && recorded;
        }
    }
    return added && recorded;
}

// As addGroup, for a user of that e-mail.
bool addUser(UtFixtureLedger& ledger, const QString& email)
{
    QList<AccountUserInfo> users;
    if (!UnitTestManager::ListAccountUsers(users, true)) {
        return false;
    }
    // Holds the ids of all users, whatever their e-mail; the address is compared after the
    // addition. If user 7 had the address before and user 12 has it now, only 12 is recorded.
    QList<int> before;
    for (const AccountUserInfo& user : users) {
        before << user.GetUserId();
    }
    const bool added = UnitTestManager::AddAccountUser(AccountUserInfo(0, QString(), email, 0));
    users.clear();
    UnitTestManager::ListAccountUsers(users, true);
    bool recorded = true;
    for (const AccountUserInfo& user : users) {
        if (user.GetUserEmail() == email && !before.contains(user.GetUserId())) {
            recorded = ledger.AddUser(user) && recorded;
        }
    }
    return added && recorded;
}

// The account's groups that this suite made (recorded in the ledger), by name: a group named like a
// fixture that is not recorded gets no test member and no test model.
QMap<QString, AccountGroupInfo> ownGroups(const UtFixtureLedger& ledger)
{
    // The map keeps one group per name, a later one replacing an earlier. When it comes out empty,
    // both callers fail on the missing name instead of falling back to a group that is not
    // recorded.
    QList<AccountGroupInfo> groupList;
    UnitTestManager::ListAccountGroups(groupList);
    QMap<QString, AccountGroupInfo> groups;
    for (const AccountGroupInfo& group : groupList) {
        if (ledger.HasGroup(group.GetGroupId())) {
            groups.insert(group.GetGroupName(), group);
        }
    }
    return groups;
}

bool publishRecorded(UtFixtureLedger& ledger, const QString& name, const QString& groupName,
                     const QString& description)
{
    // An unknown name yields a default-built group, and the test below relies on its id being 0.
    // PublishModel is given the group's name and not its id, so this check has to come before it
    // to keep models out of a group that is not the suite's.
    const AccountGroupInfo group = ownGroups(ledger).value(groupName);
    if (group.GetGroupId() == 0) {
        UnitTestManager::WriteLine(
            QStringLiteral("Not publishing model '%1': the group '%2' is not one this suite made.")
                .arg(name, groupName));
        return false;
    }
    if (!UnitTestManager::PublishModel(name, groupName, description, {})) {
        return false;
    }
    // PublishModel hands back no id, so the model is fetched from the group to learn the one the
    // ledger needs. An exception is captured and not passed on; the id test below then treats it
    // like a group that does not list the model.
    ModelInfo model;
    try {
        UnitTestManager::GetGroupModel(group, name, model);
    } catch (...) {
        ServiceException::Capture(logsrc::UtPrepareAccount, __LINE__);
    }
    if (model.GetModelId() <= 0) {
        UnitTestManager::WriteLine(
            QStringLiteral(
                "Model '%1' was published but the group '%2' does not list it: it is not recorded, "
                "and a later run does not remove it.")
                .arg(name, groupName));
        return false;
    }
    return ledger.AddModel(model);
}

bool publishPair(UtFixtureLedger& ledger, const QString& first, const QString& second, const QString& group,
                 const QString& firstDescription, const QString& secondDescription)
{
    // The second model is not tried when the first fails. When only the second fails, the first
    // stays published and recorded, so the ledger can still remove it.
    return publishRecorded(ledger, first, group, firstDescription) &&
           publishRecorded(ledger, second, group, secondDescription);
}

bool addMemberships(const UtFixtureLedger& ledger)
{
    const QMap<QString, AccountGroupInfo> groups = ownGroups(ledger);
    QList<AccountUserInfo> userList;
    UnitTestManager::ListAccountUsers(userList, false);
    QMap<QString, AccountUserInfo> users;
    for (const AccountUserInfo& user : userList) {
        users.insert(user.GetUserEmail(), user);
    }
    QStringList addresses;
    for (const QString& role : kPrepareRoles) {
        addresses << UtPrepareAccount::RoleAddress(role);
    }
    // Groups and addresses are all checked before the first request: value() on a missing key
    // would give a default entry, and its id would go into the membership. The memberships need no
    // record of their own, as they go with the recorded group.
    if (!groups.contains(kstr_UT_GROUP_BETA) || !groups.contains(kstr_UT_GROUP_DELTA)) {
        return false;
    }
    for (const QString& address : addresses) {
        if (address.isEmpty() || !users.contains(address)) {
            return false;
        }
    }
    // Index i ties the three lists together: i = 1 takes the Author's address, the id of the user
    // who has it, and the role "Author".
    auto members = [&](const QString& groupName) {
        QList<GroupUserInfo> list;
        for (int i = 0; i < kPrepareRoles.size(); ++i) {
            list.append(GroupUserInfo(groups.value(groupName).GetGroupId(),
                                      users.value(addresses[i]).GetUserId(), kPrepareRoles[i]));
        }
        return list;
    };
    return UnitTestManager::AddGroupUsers(members(kstr_UT_GROUP_BETA)) &&
           UnitTestManager::AddGroupUsers(members(kstr_UT_GROUP_DELTA));
}

} // namespace

// The ledger is bound to the service host and account that are current when the set is
// constructed, and keeps its own copy of that access.
UtPrepareAccount::UtPrepareAccount() : m_ledger(GetAccessInfo())
{
    SetSetId(QStringLiteral("TKQ-4422"));
    SetName(QStringLiteral("Prepare Account"));
}

UtPrepareAccount::~UtPrepareAccount() = default;

QString UtPrepareAccount::RoleAddress(const QString& role)
{
    QString entered;
    if (role == QLatin1String("Reader")) {
        entered = UnitTestManager::ReaderEmail();
    } else if (role == QLatin1String("Author")) {
        entered = UnitTestManager::AuthorEmail();
    } else if (role == QLatin1String("Publisher")) {
        entered = UnitTestManager::PublisherEmail();
    }
    // The configured address is used when none was entered, and also for a role that matches none
    // of the branches. The result may still be empty, which addMemberships tests for.
    return entered.isEmpty() ? UnitTestConfig::RoleEmail(role) : entered;
}

bool UtPrepareAccount::Setup()
{
    return Guarded(logsrc::UtPrepareAccount, __LINE__, [this] {
        LoginManager* login = UnitTestManager::GetLoginManager();
        for (const QString& role : kPrepareRoles) {
            // Only roles not yet set up are signed in; without a login manager that is tried for
            // all three.
            if (!login || !login->IsUserConfigurationSetup(role)) {
                UnitTestManager::SetUpTestUser(role);
            }
        }
        // Comes after the sign-ins, so that the removal below and the steps run as the
        // administrator.
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CloseModel();
        // Leftovers stop the set: an old group beside a new one of the same name would both be
        // recorded, and ownGroups could pick either.
        if (!m_ledger.RemoveAll()) {
            throw ServiceException(logsrc::UtPrepareAccount, __LINE__, SEC_CLEAN_TEST_DATA,
                                   QStringLiteral("Failed to clean %1 test data: what an earlier run made "
                                                  "could not all be removed (recorded in %2).")
                                       .arg(GetName(), m_ledger.File())
                                       .toStdWString());
        }
        // Nothing is made that could not be recorded: a later run would not remove it.
        if (!m_ledger.Check()) {
            throw ServiceException(logsrc::UtPrepareAccount, __LINE__, SEC_CLEAN_TEST_DATA,
                                   QStringLiteral("Failed to prepare %1: the record of what it makes cannot "
                                                  "be written to %2.")
                                       .arg(GetName(), m_ledger.File())
                                       .toStdWString());
        }
    });
}

bool UtPrepareAccount::Cleanup()
{
    // Deletes nothing: the fixtures stay for the tests that use them, and the ledger still lists
    // them for removal.
    return Guarded(logsrc::UtPrepareAccount, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

void UtPrepareAccount::Run(UtRunSet& runSet)
{
    // The number is padded to two digits, so 1 becomes "R01" and 20 becomes "R20". The upper bound
    // has to match the last step in RunCase, where a step without code fails.
    for (int i = 1; i <= 20; ++i) {
        runSet.AddCase(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    RunListed(runSet);
}

bool UtPrepareAccount::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    // Later steps build on earlier ones. R16 needs the groups of R10 and R12 and the users of R13
    // to R15; R17 publishes the models of R03 and R04 into the group of R09, and R18 to R20 follow
    // the same pattern. Reordering the numbers breaks these lookups.
    switch (StepNumber(caseId)) {
    case 1:
        return createClosed(m_ledger, kstr_UT_MODEL_OMEGA);
    case 2:
        return createClosed(m_ledger, kstr_UT_MODEL_GREEK_OMEGA);
    case 3:
        return createWithTextures(m_ledger, kstr_UT_MODEL_ALPHA);
    case 4:
        return createWithTextures(m_ledger, kstr_UT_MODEL_GREEK_ALPHA);
    case 5:
        return createRecorded(m_ledger, kstr_UT_MODEL_BETA);
    case 6:
        return createRecorded(m_ledger, kstr_UT_MODEL_GREEK_BETA);
    case 7:
        return createWithTextures(m_ledger, kstr_UT_MODEL_DELTA);
    case 8:
        return createWithTextures(m_ledger, kstr_UT_MODEL_GREEK_DELTA);
    case 9:
        return addGroup(m_ledger, kstr_UT_GROUP_ALPHA, kstr_UT_GREEK_CAPITALS);
    case 10:
        return addGroup(m_ledger, kstr_UT_GROUP_BETA, kstr_UT_GROUP_DESCRIPTION_ALT);
    case 11:
        return addGroup(m_ledger, kstr_UT_GROUP_OMEGA, kstr_UT_GROUP_DESCRIPTION);
    case 12:
        return addGroup(m_ledger, kstr_UT_GROUP_DELTA, kstr_UT_CJK_TEXT);
    case 13:
    case 14:
    case 15:
        // Step 13 gives index 0, the Reader; 14 gives the Author and 15 the Publisher.
        return addUser(m_ledger, RoleAddress(kPrepareRoles[StepNumber(caseId) - 13]));
    case 16:
        return addMemberships(m_ledger);
    case 17:
        return publishPair(m_ledger, kstr_UT_MODEL_ALPHA, kstr_UT_MODEL_GREEK_ALPHA, kstr_UT_GROUP_ALPHA,
                           QStringLiteral("This is a test model"),
                           kGreekHead + QStringLiteral(" test model"));
    case 18:
        return publishPair(m_ledger, kstr_UT_MODEL_BETA, kstr_UT_MODEL_GREEK_BETA, kstr_UT_GROUP_BETA,
                           QStringLiteral("This is another test model"),
                           kGreekHead + QStringLiteral(" testing models"));
    case 19:
        return publishPair(m_ledger, kstr_UT_MODEL_DELTA, kstr_UT_MODEL_GREEK_DELTA, kstr_UT_GROUP_DELTA,
                           QStringLiteral("This is a real test model"),
                           kGreekHead + QStringLiteral(" real testing models"));
    case 20:
        return publishPair(m_ledger, kstr_UT_MODEL_OMEGA, kstr_UT_MODEL_GREEK_OMEGA, kstr_UT_GROUP_OMEGA,
                           QStringLiteral("This is a fake test model"),
                           kGreekHead + QStringLiteral(" fake testing models"));
    default:
        return false;
    }
}

} // namespace kvo
