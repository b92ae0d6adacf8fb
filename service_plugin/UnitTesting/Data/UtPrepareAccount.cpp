#include "service_plugin/UnitTesting/Data/UtPrepareAccount.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/UnitTesting/UnitTestConfig.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include <QMap>

namespace kvo {

namespace {

const QStringList kPrepareRoles = {QStringLiteral("Reader"), QStringLiteral("Author"),
                                   QStringLiteral("Publisher")};
// The first five Greek capitals head the descriptions of the second model of each pair.
const QString kGreekHead = QString::fromWCharArray(L"\u0391\u0392\u0393\u0394\u0395");

bool createClosed(const QString& name)
{
    const bool created = UnitTestManager::CreateModel(name, {});
    UnitTestManager::CloseModel();
    return created;
}

bool createWithTextures(const QString& name)
{
    QStringList files;
    return UnitTestManager::CreateModel(name, {}) && UnitTestManager::AddRasterData(name, files);
}

bool addGroup(const QString& name, const QString& description)
{
    AccountGroupInfo group(0, name);
    group.SetGroupDescription(description);
    group.SetGroupStatus(QStringLiteral("Pending"));
    return UnitTestManager::AddAccountGroup(group);
}

bool publishPair(const QString& first, const QString& second, const QString& group,
                 const QString& firstDescription, const QString& secondDescription)
{
    return UnitTestManager::PublishModel(first, group, firstDescription, {}) &&
           UnitTestManager::PublishModel(second, group, secondDescription, {});
}

bool addMemberships()
{
    QList<AccountGroupInfo> groupList;
    UnitTestManager::ListAccountGroups(groupList);
    QMap<QString, AccountGroupInfo> groups;
    for (const AccountGroupInfo& group : groupList) {
        groups.insert(group.GetGroupName(), group);
    }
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
    if (!groups.contains(kstr_UT_GROUP_BETA) || !groups.contains(kstr_UT_GROUP_DELTA)) {
        return false;
    }
    for (const QString& address : addresses) {
        if (address.isEmpty() || !users.contains(address)) {
            return false;
        }
    }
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

UtPrepareAccount::UtPrepareAccount()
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
    return entered.isEmpty() ? UnitTestConfig::RoleEmail(role) : entered;
}

bool UtPrepareAccount::Setup()
{
    return Guarded(logsrc::UtPrepareAccount, __LINE__, [] {
        LoginManager* login = UnitTestManager::GetLoginManager();
        for (const QString& role : kPrepareRoles) {
            if (!login || !login->IsUserConfigurationSetup(role)) {
                UnitTestManager::SetUpTestUser(role);
            }
        }
        SwitchUser(QStringLiteral("Admin"));
    });
}

bool UtPrepareAccount::Cleanup()
{
    return Guarded(logsrc::UtPrepareAccount, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

void UtPrepareAccount::Run(UtRunSet& runSet)
{
    for (int i = 1; i <= 20; ++i) {
        runSet.AddCase(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    RunListed(runSet);
}

bool UtPrepareAccount::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (StepNumber(caseId)) {
    case 1:
        return createClosed(kstr_UT_MODEL_OMEGA);
    case 2:
        return createClosed(kstr_UT_MODEL_GREEK_OMEGA);
    case 3:
        return createWithTextures(kstr_UT_MODEL_ALPHA);
    case 4:
        return createWithTextures(kstr_UT_MODEL_GREEK_ALPHA);
    case 5:
        return UnitTestManager::CreateModel(kstr_UT_MODEL_BETA, {});
    case 6:
        return UnitTestManager::CreateModel(kstr_UT_MODEL_GREEK_BETA, {});
    case 7:
        return createWithTextures(kstr_UT_MODEL_DELTA);
    case 8:
        return createWithTextures(kstr_UT_MODEL_GREEK_DELTA);
    case 9:
        return addGroup(kstr_UT_GROUP_ALPHA, kstr_UT_GREEK_CAPITALS);
    case 10:
        return addGroup(kstr_UT_GROUP_BETA, kstr_UT_GROUP_DESCRIPTION_ALT);
    case 11:
        return addGroup(kstr_UT_GROUP_OMEGA, kstr_UT_GROUP_DESCRIPTION);
    case 12:
        return addGroup(kstr_UT_GROUP_DELTA, kstr_UT_CJK_TEXT);
    case 13:
    case 14:
    case 15:
        return UnitTestManager::AddAccountUser(
            AccountUserInfo(0, QString(), RoleAddress(kPrepareRoles[StepNumber(caseId) - 13]), 0));
    case 16:
        return addMemberships();
    case 17:
        return publishPair(kstr_UT_MODEL_ALPHA, kstr_UT_MODEL_GREEK_ALPHA, kstr_UT_GROUP_ALPHA,
                           QStringLiteral("This is a test model"),
                           kGreekHead + QStringLiteral(" test model"));
    case 18:
        return publishPair(kstr_UT_MODEL_BETA, kstr_UT_MODEL_GREEK_BETA, kstr_UT_GROUP_BETA,
                           QStringLiteral("This is another test model"),
                           kGreekHead + QStringLiteral(" testing models"));
    case 19:
        return publishPair(kstr_UT_MODEL_DELTA, kstr_UT_MODEL_GREEK_DELTA, kstr_UT_GROUP_DELTA,
                           QStringLiteral("This is a real test model"),
                           kGreekHead + QStringLiteral(" real testing models"));
    case 20:
        return publishPair(kstr_UT_MODEL_OMEGA, kstr_UT_MODEL_GREEK_OMEGA, kstr_UT_GROUP_OMEGA,
                           QStringLiteral("This is a fake test model"),
                           kGreekHead + QStringLiteral(" fake testing models"));
    default:
        return false;
    }
}

} // namespace kvo
