/*
 * Checks that an account still reports free disk space, as seen by different users and after
 * models are created and published. Setup prepares the role users and adds those the account
 * lacks; the cases then switch user, create a group or publish models, and each implemented one
 * ends by asking for the remaining space. What the run added is recorded in members, which Cleanup
 * uses to remove just that.
 */
#include "service_plugin/UnitTesting/Account/UtAccountUsage.h"

#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

// Must stay first: the names below are built from it, and statics in one source file are
// initialised from top to bottom.
const QString kAccountUsageSetId = QStringLiteral("TKQ-8339");
const QString kAccountUsageTestGroup = kAccountUsageSetId + QStringLiteral(" Test Group");
const QString kAccountUsageTestModel = kAccountUsageSetId + QStringLiteral(" Test Model");
const QString kAccountUsageTestRasterModel = kAccountUsageSetId + QStringLiteral(" Test Raster Model");
const char* const kUsageRoles[] = {"Reader", "Author", "Publisher"};

} // namespace

UtAccountUsage::UtAccountUsage()
{
    SetSetId(kAccountUsageSetId);
    SetName(QStringLiteral("Account Usage"));
}

UtAccountUsage::~UtAccountUsage() = default;

bool UtAccountUsage::Setup()
{
    return Guarded(logsrc::UtAccountUsage, __LINE__, [this] {
        if (!IsSmokeTest()) {
            LoginManager* login = UnitTestManager::GetLoginManager();
            for (const char* role : kUsageRoles) {
                // Roles that are already configured are left alone; without a login manager no
                // role is set up.
                if (login && !login->IsUserConfigurationSetup(QLatin1String(role))) {
                    UnitTestManager::SetUpTestUser(QLatin1String(role));
                }
            }
        }
        // The users are listed and added with the Admin's access, so the switch comes before both.
        SwitchUser(QStringLiteral("Admin"));
        if (IsSmokeTest()) {
            return;
        }
        // The roles' users belong to the account for their cases, whatever another kind's
        // clean-up left: those missing are added here and removed again by Cleanup.
        QList<AccountUserInfo> users;
        UserManager::ListAccountUsers(GetAccessInfo(), users, true);
        QStringList present;
        for (const AccountUserInfo& user : users) {
            // Kept in lower case because the service may spell an address differently: "Ann@x" and
            // "ann@x" must count as the same user.
            present.append(user.GetUserEmail().toLower());
        }
        QList<AccountUserInfo> missing;
        for (const QString& email : {UnitTestManager::ReaderEmail(), UnitTestManager::AuthorEmail(),
                                     UnitTestManager::PublisherEmail()}) {
            // A role without a configured address is skipped, and an address already recorded,
            // such as one shared by two roles, is not added twice.
            if (!email.isEmpty() && !present.contains(email.toLower()) && !m_addedUsers.contains(email)) {
                missing.append(AccountUserInfo(0, QString(), email, 0));
                // Recorded before the users are added, so Cleanup still looks for them if adding
                // fails part way.
                m_addedUsers.append(email);
            }
        }
        UserManager::AddAccountUsers(GetAccessInfo(), missing);
    });
}

bool UtAccountUsage::Cleanup()
{
    return Guarded(logsrc::UtAccountUsage, __LINE__, [this] {
        // A case may have left another role signed in, so Admin is restored before anything is
        // deleted.
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CloseModel();
        // These are the models' data from P09 and P10; the copies published into the group are
        // deleted separately below.
        for (const QString& model : m_createdModels) {
            UnitTestManager::DeleteModelData(model, QString());
        }
        m_createdModels.clear();
        // The group is this run's, and so is every model published into it.
        if (m_groupCreated && m_testGroup.GetGroupId() > 0) {
            QList<ModelInfo> models;
            UnitTestManager::ListGroupModels(m_testGroup, models);
            for (const ModelInfo& model : models) {
                UnitTestManager::DeleteModel(model);
            }
            // Comes after its models have been deleted, while they can still be listed through the
            // group.
            UnitTestManager::DeleteAccountGroups({m_testGroup});
        }
        if (!m_addedUsers.isEmpty()) {
            QList<AccountUserInfo> users;
            // Only addresses were kept, so the account's current records are looked up again. A
            // user who is no longer listed is simply left out of the deletion.
            UserManager::ListAccountUsers(GetAccessInfo(), users, true);
            QList<AccountUserInfo> added;
            for (const AccountUserInfo& user : users) {
                if (m_addedUsers.contains(user.GetUserEmail(), Qt::CaseInsensitive)) {
                    added.append(user);
                }
            }
            UserManager::DeleteAccountUsers(GetAccessInfo(), added);
        }
    });
}

void UtAccountUsage::Run(UtRunSet& runSet)
{
    runSet.AddCase(QStringLiteral("P01"));
    for (const char* id : {"P02", "P03", "P04"}) {
        runSet.AddCase(QLatin1String(id), IsSmokeTest());
    }
    // P08 is listed before P09 and P10 because they publish into the group it creates.
    for (const char* id : {"P08", "P09", "P10"}) {
        runSet.AddCase(QLatin1String(id));
    }
    for (const char* id : {"P05", "P06", "P07", "P11", "N01", "N02"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtAccountUsage::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (CaseNumber(caseId)) {
    case 1:
        SwitchUser(QStringLiteral("Admin"));
        break;
    case 2:
        SwitchUser(QStringLiteral("Publisher"));
        break;
    case 3:
        SwitchUser(QStringLiteral("Reader"));
        break;
    case 4:
        SwitchUser(QStringLiteral("Author"));
        break;
    case 8: {
        SwitchUser(QStringLiteral("Admin"));
        // Asked before adding, since afterwards an older group could not be told from a new one.
        const bool existed = UnitTestManager::FindAccountGroup(kAccountUsageTestGroup).GetGroupId() > 0;
        UnitTestManager::AddAccountGroup(AccountGroupInfo(0, kAccountUsageTestGroup));
        m_testGroup = UnitTestManager::FindAccountGroup(kAccountUsageTestGroup);
        // Once true it stays true, so running P08 again, when the group already exists, does not
        // make Cleanup forget it. A group that was there before the run leaves it false: Cleanup
        // then keeps the group and P09 and P10 publish nothing.
        m_groupCreated = m_groupCreated || (!existed && m_testGroup.GetGroupId() > 0);
        break;
    }
    case 9:
    case 10: {
        // A model of its own, published into the group of P08 (without the group the publication
        // fails and the case still asks for the space); P10's carries the configured orthophotos
        // as terrain textures, without which it would be P09 again.
        const bool raster = CaseNumber(caseId) == 10;
        const QString model = raster ? kAccountUsageTestRasterModel : kAccountUsageTestModel;
        if (!UnitTestManager::CreateModel(model, {})) {
            return false;
        }
        // Recorded as soon as the model exists, so Cleanup removes it even when adding the raster
        // data fails.
        m_createdModels.append(model);
        QStringList files;
        if (raster && !UnitTestManager::AddRasterData(model, files)) {
            return false;
        }
        if (raster && files.isEmpty()) {
            Inconclusive(QStringLiteral("no raster files are configured (ServiceTests/RasterFiles)"));
        }
        // The result of publishing is not checked; the case is decided by the remaining space
        // alone.
        if (m_groupCreated) {
            UnitTestManager::PublishModel(model, m_testGroup.GetGroupName(), QString(), {});
        }
        break;
    }
    default:
        return false;
    }
    // Reached by each case that did not return early. Exactly 0 bytes left fails, as does the -1
    // of an unknown account.
    return GetRemainingSpace() > 0;
}

qint64 UtAccountUsage::GetRemainingSpace() const
{
    const AccountInfo account = UnitTestManager::GetAccount(GetAccessInfo());
    // A limit of 500 and a usage of 120 give 380. The -1 keeps a missing account from being taken
    // for one with space; usage above the limit also gives a negative number.
    return account.GetAccountId().isEmpty() ? -1
                                            : account.GetAccountDiskLimit() - account.GetAccountDiskUsage();
}

} // namespace kvo
