// Account users against nimbra-local: listing with and without administrators, one invitation to
// all new administrators, empty lists, refusals, and the signed-in user's own record.

#include "support/ServiceErrors.h"

#include "ManagerServer.h"

#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserManager.h"

#include <functional>

namespace {

using ymrtest::codeOf;

using kvo::AccountUserInfo;
using kvo::UserManager;

// The refusal test uses this path to pick the user requests out of the server's log.
const QString kUsersPath = QStringLiteral("/api/account/@me/user");

// Identifies the user by address alone; the first constructor argument stays empty. An adminFlag
// of 1 asks for administrator rights, 0 for plain membership.
AccountUserInfo byEmail(const char* email, int adminFlag)
{
    AccountUserInfo user(QString(), QString::fromLatin1(email));
    user.SetAdminFlag(adminFlag);
    return user;
}

// Sorted, so that the result does not depend on the order in which the service lists users.
QStringList emailsOf(const QList<AccountUserInfo>& users)
{
    QStringList emails;
    for (const AccountUserInfo& user : users) {
        emails << user.GetUserEmail();
    }
    emails.sort();
    return emails;
}

// Adds no state or set-up of its own to the base fixture; it gives these tests their own suite
// name.
class AccountUserManagerTest : public ymrtest::ManagerServer
{
};

TEST_F(AccountUserManagerTest, NewAdministratorsShareOneInvitationAndListingCanLeaveThemOut)
{
    Become(QStringLiteral("admin.ann"));
    // Counted first because the test only looks at growth: three users are added below, two of
    // them administrators, and the count may rise by one.
    const int emailsBefore = Server().Emails().size();

    UserManager::AddAccountUsers(Access(), {byEmail("pia@nimbra.test", 1), byEmail("pat@nimbra.test", 1),
                                            byEmail("ida@nimbra.test", 0)});
    const QJsonArray emails = Server().Emails();
    ASSERT_EQ(emails.size(), emailsBefore + 1);
    const QJsonObject email = emails.last().toObject();
    // Both new administrators are recipients of the same message, joined by a semicolon in the
    // order they were passed. Ida, added as a plain member, is not among them.
    EXPECT_EQ(email.value(QStringLiteral("Recipient")).toString(), "pia@nimbra.test;pat@nimbra.test");
    EXPECT_EQ(email.value(QStringLiteral("Sender")).toString(), "ann@nimbra.test");
    EXPECT_TRUE(email.value(QStringLiteral("Subject")).toString().contains(QLatin1String("Administrator")));

    // The last argument decides whether administrators are listed. Ann is one herself, so she is
    // missing from the second list too.
    QList<AccountUserInfo> everyone;
    UserManager::ListAccountUsers(Access(), everyone, true);
    QList<AccountUserInfo> members;
    UserManager::ListAccountUsers(Access(), members, false);
    EXPECT_TRUE(emailsOf(everyone).contains(QStringLiteral("pia@nimbra.test")));
    EXPECT_FALSE(emailsOf(members).contains(QStringLiteral("pia@nimbra.test")));
    EXPECT_FALSE(emailsOf(members).contains(QStringLiteral("ann@nimbra.test")));
    EXPECT_TRUE(emailsOf(members).contains(QStringLiteral("ida@nimbra.test")));
    for (const AccountUserInfo& user : members) {
        EXPECT_EQ(user.GetAdminFlag(), 0);
    }

    // Updating users that stay members sends no invitation; taking the rights away works.
    QList<AccountUserInfo> demoted;
    // The loop copies each record because the flag is changed. Starting from listed records sends
    // back what the service returned for these users, with only the rights altered.
    for (AccountUserInfo user : everyone) {
        if (user.GetUserEmail() == QLatin1String("pia@nimbra.test") ||
            user.GetUserEmail() == QLatin1String("pat@nimbra.test")) {
            user.SetAdminFlag(0);
            demoted << user;
        }
    }
    // Stops here if either user was not found, since a shorter list would make the update prove
    // less.
    ASSERT_EQ(demoted.size(), 2);
    UserManager::UpdateAccountUsers(Access(), demoted);
    EXPECT_EQ(Server().Emails().size(), emailsBefore + 1);
    QList<AccountUserInfo> demotedNow;
    // Administrators are left out of this listing, so Pia's appearance in it shows that the
    // service stored the change.
    UserManager::ListAccountUsers(Access(), demotedNow, false);
    EXPECT_TRUE(emailsOf(demotedNow).contains(QStringLiteral("pia@nimbra.test")));

    // Ida is an account user through no group: deleting her takes her off the list.
    QList<AccountUserInfo> ida;
    // This list was fetched before the demotion, but Ida's record has not changed since.
    for (const AccountUserInfo& user : everyone) {
        if (user.GetUserEmail() == QLatin1String("ida@nimbra.test")) {
            ida << user;
        }
    }
    ASSERT_EQ(ida.size(), 1);
    UserManager::DeleteAccountUsers(Access(), ida);
    QList<AccountUserInfo> after;
    // Lists with administrators included, so that her absence cannot be an effect of the filter.
    UserManager::ListAccountUsers(Access(), after, true);
    EXPECT_FALSE(emailsOf(after).contains(QStringLiteral("ida@nimbra.test")));
}

TEST_F(AccountUserManagerTest, EmptyListsSendNothing)
{
    Become(QStringLiteral("admin.ann"));
    UserManager::AddAccountUsers(Access(), {});
    UserManager::UpdateAccountUsers(Access(), {});
    UserManager::DeleteAccountUsers(Access(), {});
    // The log is compared with zero and not with an earlier count, so this also relies on Become()
    // leaving it empty.
    EXPECT_EQ(Server().RequestLog().size(), 0);
}

TEST_F(AccountUserManagerTest, ARefusalIsAFailureAndKeepsTheUserSignedIn)
{
    Become(QStringLiteral("reader.rob"));
    // Adding, updating, deleting and listing each report a code of their own, so a caller can tell
    // which operation was refused.
    EXPECT_EQ(codeOf([&] { UserManager::AddAccountUsers(Access(), {byEmail("olga@nimbra.test", 1)}); }),
              0x1105);
    EXPECT_EQ(codeOf([&] { UserManager::UpdateAccountUsers(Access(), {byEmail("rob@nimbra.test", 1)}); }),
              0x1106);
    EXPECT_EQ(codeOf([&] { UserManager::DeleteAccountUsers(Access(), {byEmail("rob@nimbra.test", 0)}); }),
              0x1107);
    QList<AccountUserInfo> users;
    EXPECT_EQ(codeOf([&] { UserManager::ListAccountUsers(Access(), users, true); }), 0x1104);
    for (const QJsonValue& request : Requests("PUT", kUsersPath)) {
        EXPECT_EQ(request.toObject().value(QStringLiteral("Status")).toInt(), 403);
    }
    // Without this check the loop above would pass on an empty log and prove nothing.
    EXPECT_FALSE(Requests("PUT", kUsersPath).isEmpty());
    // A 403 means the user lacks the right, not that the login has expired, so the session has to
    // survive it.
    EXPECT_TRUE(kvo::LoginSession::Current()->IsLoginValid());
}

TEST_F(AccountUserManagerTest, TheCurrentUserOrAnEmptyRecord)
{
    Become(QStringLiteral("author.abe"));
    EXPECT_EQ(UserManager::GetCurrentAccountUser(Access(), true).GetUserId(), 505);

    // Nothing is expected to listen on port 1, so the call fails at the connection. With false as
    // second argument the failure becomes an empty record with user ID 0; with true it is thrown
    // as 0x1108.
    const kvo::AccessInfo gone(QStringLiteral("Gone"), QStringLiteral("127.0.0.1:1"), Account());
    EXPECT_EQ(UserManager::GetCurrentAccountUser(gone, false).GetUserId(), 0);
    EXPECT_EQ(codeOf([&] { UserManager::GetCurrentAccountUser(gone, true); }), 0x1108);

    // A service that lists nobody: the user is named by the login, not the address.
    Server().AddFault({{"Path", "/api/account/@me/user/@me"},
                       {"Status", 200},
                       {"Body", "[]"},
                       {"ContentType", "application/json"}});
    try {
        UserManager::GetCurrentAccountUser(Access(), true);
        ADD_FAILURE() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x1102);
        EXPECT_EQ(QString::fromStdWString(e.message()), "The user, \"author.abe\", does not exist.");
    }
}

} // namespace
