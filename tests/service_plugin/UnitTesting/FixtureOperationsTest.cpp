// The fixture operations against nimbra-local (administration fixture): the lines they write to
// the test log, false or a default record where the service refuses (never an exception), empty
// lists that send nothing, and the group lookup by name in any letter case.

#include "support/AdministrationServer.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelManager.h"
#include "service_plugin/UnitTesting/UnitTestLog.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using kvo::AccountGroupInfo;
using kvo::AccountUserInfo;
using kvo::GroupUserInfo;
using kvo::UnitTestManager;

// Drives the static UnitTestManager functions and checks three things: their result, the state the
// service reports afterwards and the text they log. SetUp points the manager at a log file in a
// temporary folder, the access for group 7 and a model manager. Written() returns only what was
// logged since its previous call, so every exact comparison depends on the calls made in between,
// and a bare Written() discards text that is of no interest. TearDown detaches the log and access
// before the fixture's members are destroyed.
class FixtureOperationsTest : public ymrtest::AdministrationServer
{
protected:
    void SetUp() override
    {
        AdministrationServer::SetUp();
        m_log = std::make_unique<kvo::UnitTestLog>(m_dir.path());
        m_log->SetConsoleEnabled(false);
        UnitTestManager::SetLog(m_log.get());
        UnitTestManager::SetAccessInfo(Access(7));
        UnitTestManager::Initialize(nullptr, &m_models, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The manager was given the bare pointer from m_log, which the fixture owns; it must let
        // go before the fixture is destroyed.
        UnitTestManager::SetLog(nullptr);
        UnitTestManager::SetAccessInfo(kvo::AccessInfo());
        UnitTestManager::Reset();
        AdministrationServer::TearDown();
    }
    // The log's text since the last call.
    QString Written()
    {
        QFile file(m_log->GetLogFileName());
        const QString all = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        // m_read counts characters of the decoded text, not bytes of the file, so it fits mid().
        // With 20 characters read before, the next call returns the text from index 20 on. If the
        // file cannot be opened, the result is empty and m_read falls back to 0, so the following
        // call returns the whole log again.
        const QString fresh = all.mid(m_read);
        m_read = all.size();
        return fresh;
    }
    static AccountUserInfo User(const QString& email, int admin = 0)
    {
        return AccountUserInfo(0, QString(), email, admin);
    }
    // Asks with the flag that includes administrators, so a user is found whatever the role. The
    // result of the listing is ignored: a failed request also reads as not listed. The listing
    // writes to the log too, so discard that text before the next exact comparison.
    static bool Listed(const QString& email)
    {
        QList<AccountUserInfo> users;
        UnitTestManager::ListAccountUsers(users, true);
        for (const AccountUserInfo& user : users) {
            if (user.GetUserEmail() == email) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir m_dir;
    kvo::ModelManager m_models;
    std::unique_ptr<kvo::UnitTestLog> m_log;
    int m_read = 0;
};

TEST_F(FixtureOperationsTest, AccountUsersWriteTheirLinesAndReportRefusalsAsFalse)
{
    // One unknown address refuses the whole request.
    EXPECT_FALSE(UnitTestManager::AddAccountUsers({User("olga@nimbra.test", 1), User("nobody@nimbra.test")}));
    // The log shows what was asked for, not what was done: both users appear with their flags 1
    // and 0 although the request was refused. Heading and rows each start and end with a line
    // break, which gives the blank line between them.
    EXPECT_EQ(Written(),
              "\nAdding account users...\nUser, Admin\n\nolga@nimbra.test, 1\n\nnobody@nimbra.test, 0\n");
    EXPECT_FALSE(Listed("olga@nimbra.test"));
    Written();

    EXPECT_TRUE(UnitTestManager::AddAccountUser(User("olga@nimbra.test")));
    QList<AccountUserInfo> users;
    EXPECT_TRUE(UnitTestManager::ListAccountUsers(users, false));
    EXPECT_EQ(Written(),
              "\nAdding account users...\nUser, Admin\n\nolga@nimbra.test, 0\n\nListing account users...\n");
    // Stays 0 if the address is not in the list, and the assertion on 503 then ends the test
    // before a deletion is sent with a wrong id.
    int olga = 0;
    for (const AccountUserInfo& user : users) {
        EXPECT_EQ(user.GetAdminFlag(), 0) << "administrators only with the flag";
        if (user.GetUserEmail() == "olga@nimbra.test") {
            olga = user.GetUserId();
        }
    }
    ASSERT_EQ(olga, 503);
    EXPECT_TRUE(UnitTestManager::DeleteAccountUser(AccountUserInfo(olga, QString(), "olga@nimbra.test", 0)));
    EXPECT_EQ(Written(), "\nDeleting account users...\nUserId, User\n\n503, olga@nimbra.test\n");
    EXPECT_FALSE(Listed("olga@nimbra.test"));

    // Deleting the last administrator is refused: false, no exception.
    EXPECT_FALSE(UnitTestManager::DeleteAccountUser(AccountUserInfo(501, QString(), "ann@nimbra.test", 1)));
}

TEST_F(FixtureOperationsTest, EmptyListsSendNothingAndSucceed)
{
    EXPECT_TRUE(UnitTestManager::AddAccountUsers({}));
    EXPECT_TRUE(UnitTestManager::DeleteAccountGroups({}));
    EXPECT_TRUE(UnitTestManager::UpdateGroupUsers({}));
    // The headings are written even when there are no rows to follow.
    EXPECT_EQ(Written(), "\nAdding account users...\nUser, Admin\n\nDeleting account groups...\nGroup\n"
                         "\nUpdate group users...\nGroupId, Group, UserId, User, Role\n");
    // The request log is not cleared in this test, so the check also relies on SetUp leaving it
    // empty.
    EXPECT_TRUE(Server().RequestLog().isEmpty());
}

TEST_F(FixtureOperationsTest, GroupUsersAndGroups)
{
    const GroupUserInfo nowhere(0, 503, "Reader", "Pending", QString(), QString(), "olga@nimbra.test",
                                QString(), 0);
    EXPECT_FALSE(UnitTestManager::DeleteGroupUsers({nowhere})) << "group 0 is refused";
    EXPECT_FALSE(UnitTestManager::UpdateGroupUsers({nowhere}));
    // The two blocks share a title: the first, without a role column, comes from DeleteGroupUsers,
    // the second from UpdateGroupUsers. The record has no group name, hence the gap in "0, , 503".
    EXPECT_EQ(Written(),
              "\nUpdate group users...\nGroupId, Group, UserId, User\n\n0, , 503, olga@nimbra.test\n"
              "\nUpdate group users...\nGroupId, Group, UserId, User, Role\n"
              "\n0, , 503, olga@nimbra.test, Reader\n");

    AccountGroupInfo fresh(0, "Fixture Group");
    fresh.SetGroupDescription("Made by a test");
    EXPECT_TRUE(UnitTestManager::AddAccountGroup(fresh));
    EXPECT_EQ(Written(), "\nAdding account groups...\nGroup, Description\n\nFixture Group, Made by a test\n");
    const AccountGroupInfo found = UnitTestManager::FindAccountGroup("fixture GROUP");
    // The record was sent with id 0, so an id above 8 shows that the service assigned one.
    EXPECT_GT(found.GetGroupId(), 8);
    EXPECT_EQ(found.GetGroupName(), "Fixture Group");
    EXPECT_EQ(UnitTestManager::FindAccountGroup("PLANNING").GetGroupId(), 7);
    // A group that is not found comes back as a record with id 0.
    EXPECT_EQ(UnitTestManager::FindAccountGroup("Nowhere").GetGroupId(), 0);
    // Deletes with the record that was looked up, since it carries the assigned id.
    EXPECT_TRUE(UnitTestManager::DeleteAccountGroup(found));
    EXPECT_EQ(UnitTestManager::FindAccountGroup("Fixture Group").GetGroupId(), 0);

    // A service that cannot be asked: not found, no exception.
    Server().AddFault({{"Path", "/api/*"}, {"Status", 500}});
    // Planning was found as group 7 a moment ago, so the 0 comes from the fault. It looks the same
    // as a group that does not exist. The fault covers every path below /api/, so calls that need
    // a real answer belong above it.
    EXPECT_EQ(UnitTestManager::FindAccountGroup("Planning").GetGroupId(), 0);
    QList<AccountGroupInfo> groups;
    EXPECT_FALSE(UnitTestManager::ListAccountGroups(groups));
    EXPECT_EQ(UnitTestManager::GetAccount(Access()).GetAccountId(), "") << "a default record";
}

TEST_F(FixtureOperationsTest, AccountAndMembers)
{
    const kvo::AccountInfo account = UnitTestManager::GetAccount(Access());
    EXPECT_EQ(account.GetAccountId(), AccountId());
    EXPECT_EQ(account.GetAccountDiskLimit(), 1000000000);
    EXPECT_EQ(Written(),
              "\nGetting accounts...\nLocation, AccountID\n\n" + Server().Host() + ", " + AccountId() + "\n");

    QList<GroupUserInfo> members;
    EXPECT_TRUE(UnitTestManager::ListGroupUsers(AccountGroupInfo(7, "Planning"), members));
    EXPECT_GE(members.size(), 3);
    QList<kvo::ModelInfo> models;
    EXPECT_TRUE(UnitTestManager::ListGroupModels(AccountGroupInfo(7, "Planning"), models));
    EXPECT_EQ(models.size(), 2) << "through the access of the test runner";
    // The manager still holds the access for group 7; it is the group 0 in the record that makes
    // this fail.
    EXPECT_FALSE(UnitTestManager::ListGroupModels(AccountGroupInfo(0, "None"), models));
}

TEST_F(FixtureOperationsTest, OnlineModelsHistoryAndProposals)
{
    const AccountGroupInfo planning(7, "Planning");
    kvo::ModelInfo model;
    UnitTestManager::GetGroupModel(planning, "harbour", model);
    EXPECT_EQ(model.GetModelId(), 11);
    try {
        kvo::ModelInfo none;
        UnitTestManager::GetGroupModel(planning, "Nowhere", none);
        // Without this line a lookup that returns quietly would pass, as the checks on the error
        // sit in the catch block.
        ADD_FAILURE() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x1203);
        EXPECT_EQ(QString::fromStdWString(e.message()), "The model is invalid'Nowhere'");
    }

    kvo::ModelInfo withProposals;
    UnitTestManager::GetAccountModel(planning, "HARBOUR", withProposals);
    EXPECT_EQ(withProposals.GetProposals().keys(), QStringList({"night", "winter"}));

    QList<kvo::ModelHistoryInfo> history;
    EXPECT_TRUE(UnitTestManager::GetModelHistory(planning, "Harbour", history, QString(),
                                                 QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::UTC),
                                                 QDateTime::currentDateTimeUtc()));
    EXPECT_FALSE(history.isEmpty());
    // Unlike GetGroupModel, which throws for the same unknown name, this function reports it
    // through its result.
    EXPECT_FALSE(
        UnitTestManager::GetModelHistory(planning, "Nowhere", history, QString(), QDateTime(), QDateTime()))
        << "a model the group does not have is false here";
    Written();

    // No proposal "summer" was among the keys above, so this deletion fails, yet its line is
    // logged like that of the one that succeeds.
    EXPECT_FALSE(UnitTestManager::DeleteModelProposal(planning, "Harbour", "summer"));
    EXPECT_TRUE(UnitTestManager::DeleteModelProposal(planning, "Harbour", "night"));
    EXPECT_EQ(Written(), "\nDeleting proposal 'summer' from model 'Harbour' ...\n"
                         "\nDeleting proposal 'night' from model 'Harbour' ...\n");
    // Fills the record used before, which still holds "night": the check passes only if the
    // proposals are replaced and not merged.
    UnitTestManager::GetAccountModel(planning, "Harbour", withProposals);
    EXPECT_EQ(withProposals.GetProposals().keys(), QStringList({"winter"}));
}

} // namespace
