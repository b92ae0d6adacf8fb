/*
 * Deletes the suite's fixtures in eleven numbered cases, in the order models, group members,
 * groups, users. Setup lists the account as Admin and keeps what the ledger knows in three maps,
 * keyed by group name, user email and model name. The cases look their targets up in these maps
 * and do not list them again, so Setup has to run first. A ledger entry goes only after its delete
 * succeeded, which leaves a failed one for another run.
 */
#include "service_plugin/UnitTesting/Data/UtCleanAccount.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/UnitTesting/Data/UtPrepareAccount.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

#include <QFileInfo>

#include <algorithm>

namespace kvo {

namespace {

// The position sets the case number: C01 takes the first entry and C08 the last. A change in
// length also needs the range check in RunCase, the case numbers after it and the count in Run to
// change.
const QString kCleanModels[] = {
    kstr_UT_MODEL_OMEGA, kstr_UT_MODEL_GREEK_OMEGA, kstr_UT_MODEL_ALPHA, kstr_UT_MODEL_GREEK_ALPHA,
    kstr_UT_MODEL_BETA,  kstr_UT_MODEL_GREEK_BETA,  kstr_UT_MODEL_DELTA, kstr_UT_MODEL_GREEK_DELTA};
// Serves twice: case 10 deletes in this order, and the inventory reports an unrecorded group only
// when its name is in this list.
const QStringList kCleanGroups = {kstr_UT_GROUP_OMEGA, kstr_UT_GROUP_ALPHA, kstr_UT_GROUP_BETA,
                                  kstr_UT_GROUP_DELTA};

} // namespace

UtCleanAccount::UtCleanAccount() : m_ledger(GetAccessInfo())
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
    auto leave = [](const QString& what) {
        UnitTestManager::WriteLine(QStringLiteral("Leaving %1: this suite did not make it.").arg(what));
    };
    QList<AccountGroupInfo> groups;
    UnitTestManager::ListAccountGroups(groups);
    for (const AccountGroupInfo& group : groups) {
        if (m_ledger.HasGroup(group.GetGroupId())) {
            m_accountGroups.insert(group.GetGroupName(), group);
        } else if (kCleanGroups.contains(group.GetGroupName())) {
            leave(QStringLiteral("group '%1' (%2)").arg(group.GetGroupName()).arg(group.GetGroupId()));
        }
    }
    // The email is the key because case 11 finds its users by address.
    QList<AccountUserInfo> users;
    UnitTestManager::ListAccountUsers(users, true);
    for (const AccountUserInfo& user : users) {
        if (m_ledger.HasUser(user.GetUserId())) {
            m_accountUsers.insert(user.GetUserEmail(), user);
        }
    }
    // Taken once as a copy, since each call to Models() reads the ledger file again.
    const QList<ModelInfo> recorded = m_ledger.Models();
    for (const AccountGroupInfo& group : groups) {
        QList<ModelInfo> models;
        const bool own = m_ledger.HasGroup(group.GetGroupId());
        // A group that the suite did not make can still hold a model that it made. Such a group is
        // listed only when a recorded model carries its group id; other foreign groups are skipped
        // without a request for their models.
        if (!own && std::none_of(recorded.begin(), recorded.end(), [&group](const ModelInfo& m) {
                return m.GetGroupId() == group.GetGroupId();
            })) {
            continue;
        }
        UnitTestManager::ListGroupModels(group, models);
        for (const ModelInfo& model : models) {
            if (m_ledger.HasModel(model.GetModelId())) {
                // An unrecorded model is reported only inside a group of the suite; in a foreign
                // group it is to be expected and passes silently.
                m_groupModels.insert(model.GetModelName(), model);
            } else if (own) {
                leave(QStringLiteral("model '%1' (%2) of group '%3'")
                          .arg(model.GetModelName())
                          .arg(model.GetModelId())
                          .arg(group.GetGroupName()));
            }
        }
    }
}

bool UtCleanAccount::deleteLocalModel(const QString& name)
{
    // The parts are joined as they are, so the model directory has to end with a separator.
    const QString path = UnitTestManager::GetModelDirectory() + name + QStringLiteral(".sqlite");
    // A file that is already gone counts as success and its entry is dropped, so the case can be
    // repeated.
    if (!QFileInfo::exists(path)) {
        m_ledger.RemoveLocalModel(path);
        return true;
    }
    if (!m_ledger.HasLocalModel(path)) {
        UnitTestManager::WriteLine(
            QStringLiteral("Leaving the local model '%1': this suite did not make it.").arg(path));
        return true;
    }
    const bool deleted = UnitTestManager::DeleteModelData(name, QString());
    if (deleted) {
        m_ledger.RemoveLocalModel(path);
    }
    return deleted;
}

void UtCleanAccount::Run(UtRunSet& runSet)
{
    for (int i = 1; i <= 11; ++i) {
        // Pads to two digits: 1 gives C01 and 11 gives C11.
        runSet.AddCase(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    RunListed(runSet);
}

bool UtCleanAccount::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    const int number = StepNumber(caseId);
    // Case numbers start at 1 and the array at 0, so C03 takes kCleanModels[2].
    if (number >= 1 && number <= 8) {
        const QString& name = kCleanModels[number - 1];
        const bool local = deleteLocalModel(name);
        const auto online = m_groupModels.constFind(name);
        // Without a recorded online model, the local delete alone decides the case.
        if (online == m_groupModels.constEnd()) {
            return local;
        }
        // A failed local delete stops the case before the online model is touched.
        if (!local || !UnitTestManager::DeleteModel(*online)) {
            return false;
        }
        m_ledger.RemoveModel(online->GetModelId());
        return true;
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
            // A failure for Beta carries over: with deleted false, the && skips the delete for
            // Delta and the case fails.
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
        if (!UnitTestManager::DeleteAccountGroups(groups)) {
            return false;
        }
        // One result covers the whole batch, so after a failure all of its groups stay recorded.
        for (const AccountGroupInfo& group : groups) {
            m_ledger.RemoveGroup(group.GetGroupId());
        }
        return true;
    }
    case 11: {
        QList<AccountUserInfo> users;
        for (const char* role : {"Reader", "Author", "Publisher"}) {
            const QString address = UtPrepareAccount::RoleAddress(QLatin1String(role));
            if (m_accountUsers.contains(address)) {
                users.append(m_accountUsers.value(address));
            }
        }
        if (!UnitTestManager::DeleteAccountUsers(users)) {
            return false;
        }
        for (const AccountUserInfo& user : users) {
            m_ledger.RemoveUser(user.GetUserId());
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace kvo
