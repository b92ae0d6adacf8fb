#include "service_plugin/UnitTesting/Data/UtCleanAccount.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/Data/UtPrepareAccount.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kCleanModels[] = {
    kstr_UT_MODEL_OMEGA, kstr_UT_MODEL_GREEK_OMEGA, kstr_UT_MODEL_ALPHA, kstr_UT_MODEL_GREEK_ALPHA,
    kstr_UT_MODEL_BETA,  kstr_UT_MODEL_GREEK_BETA,  kstr_UT_MODEL_DELTA, kstr_UT_MODEL_GREEK_DELTA};
const QStringList kCleanGroups = {kstr_UT_GROUP_OMEGA, kstr_UT_GROUP_ALPHA, kstr_UT_GROUP_BETA,
                                  kstr_UT_GROUP_DELTA};

} // namespace

UtCleanAccount::UtCleanAccount()
{
    SetSetId(QStringLiteral("TKQ-4424"));
    SetName(QStringLiteral("Clean Account"));
}

UtCleanAccount::~UtCleanAccount() = default;

bool UtCleanAccount::Setup()
{
    return Guarded(logsrc::UtCleanAccount, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        PrepareToClean();
    });
}

bool UtCleanAccount::Cleanup()
{
    return Guarded(logsrc::UtCleanAccount, __LINE__, [] { SwitchUser(QStringLiteral("Admin")); });
}

void UtCleanAccount::PrepareToClean()
{
    WriteLine(QStringLiteral("Preparing to clean account..."));
    m_accountGroups.clear();
    m_accountUsers.clear();
    m_groupModels.clear();
    QList<AccountGroupInfo> groups;
    UnitTestManager::ListAccountGroups(groups);
    for (const AccountGroupInfo& group : groups) {
        m_accountGroups.insert(group.GetGroupName(), group);
    }
    QList<AccountUserInfo> users;
    UnitTestManager::ListAccountUsers(users, true);
    for (const AccountUserInfo& user : users) {
        m_accountUsers.insert(user.GetUserEmail(), user);
    }
    for (const AccountGroupInfo& group : groups) {
        // Models of the same name in groups that are not the fixtures' are someone else's.
        if (!kCleanGroups.contains(group.GetGroupName())) {
            continue;
        }
        QList<ModelInfo> models;
        UnitTestManager::ListGroupModels(group, models);
        for (const ModelInfo& model : models) {
            m_groupModels.insert(model.GetModelName(), model);
        }
    }
}

void UtCleanAccount::Run(UtRunSet& runSet)
{
    for (int i = 1; i <= 11; ++i) {
        runSet.AddCase(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    RunListed(runSet);
}

bool UtCleanAccount::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const int number = StepNumber(caseId);
    if (number >= 1 && number <= 8) {
        const QString& name = kCleanModels[number - 1];
        const bool local = UnitTestManager::DeleteModelData(name, QString());
        const auto online = m_groupModels.constFind(name);
        if (online == m_groupModels.constEnd()) {
            return local;
        }
        return local && UnitTestManager::DeleteModel(*online);
    }
    switch (number) {
    case 9: {
        bool deleted = false;
        QList<GroupUserInfo> members;
        if (m_accountGroups.contains(kstr_UT_GROUP_BETA)) {
            UnitTestManager::ListGroupUsers(m_accountGroups.value(kstr_UT_GROUP_BETA), members);
            deleted = UnitTestManager::DeleteGroupUsers(members);
        }
        members.clear();
        if (m_accountGroups.contains(kstr_UT_GROUP_DELTA)) {
            UnitTestManager::ListGroupUsers(m_accountGroups.value(kstr_UT_GROUP_DELTA), members);
            deleted = deleted && UnitTestManager::DeleteGroupUsers(members);
        }
        return deleted;
    }
    case 10: {
        QList<AccountGroupInfo> groups;
        for (const QString& name : kCleanGroups) {
            if (m_accountGroups.contains(name)) {
                groups.append(m_accountGroups.value(name));
            }
        }
        return UnitTestManager::DeleteAccountGroups(groups);
    }
    case 11: {
        QList<AccountUserInfo> users;
        for (const char* role : {"Reader", "Author", "Publisher"}) {
            const QString address = UtPrepareAccount::RoleAddress(QLatin1String(role));
            if (m_accountUsers.contains(address)) {
                users.append(m_accountUsers.value(address));
            }
        }
        return UnitTestManager::DeleteAccountUsers(users);
    }
    default:
        return false;
    }
}

} // namespace kvo
