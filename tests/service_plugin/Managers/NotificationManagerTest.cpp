// Group news against nimbra-local: posting never throws, creating answers the new id, and the
// check's service codes.

#include "support/ServiceErrors.h"

#include "ManagerServer.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/FernwaveManager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <functional>

namespace {

using ymrtest::codeOf;

using kvo::FernwaveManager;

// Sends group news and creates and checks notification groups through FernwaveManager, each of
// which reports failure in its own way: sending by returning false, creating by an empty id,
// checking by a thrown code. The account is switched between calls to meet different rights.
// Replies needed for special cases are planted in the server as faults under the path of the call.
// The address test needs no server and works on a settings file of its own.
kvo::AccountGroupInfo group(int id)
{
    kvo::AccountGroupInfo g;
    g.SetGroupId(id);
    g.SetGroupName(QStringLiteral("Planning"));
    return g;
}

class NotificationManagerTest : public ymrtest::ManagerServer
{
};

TEST_F(NotificationManagerTest, PostingReportsTheOutcomeWithoutThrowing)
{
    FernwaveManager manager(nullptr);
    Become(QStringLiteral("author.abe"));
    kvo::NotificationInfo news;
    news.SetMessage(QStringLiteral("Model \"Harbour\" has been deleted."));
    news.SetGroupId(7);
    EXPECT_TRUE(manager.SendNotification(Access(), news));
    // The message contains quotation marks, so comparing the stored text also shows that they
    // survive the JSON on the way.
    EXPECT_EQ(Server().Notifications().last().toObject().value(QStringLiteral("Message")).toString(),
              news.GetMessage());

    news.SetGroupId(8); // not a member there
    EXPECT_FALSE(manager.SendNotification(Access(), news));
    // Port 1 on the local machine normally has no listener, so this covers a failed connection,
    // whereas the case above is a refusal by a running server.
    const kvo::AccessInfo gone(QStringLiteral("Gone"), QStringLiteral("127.0.0.1:1"), Account());
    EXPECT_FALSE(manager.SendNotification(gone, news));
}

TEST_F(NotificationManagerTest, CreatingGivesTheIdOfTheReplyAndCheckingThrowsByCode)
{
    Become(QStringLiteral("publisher.pia"));
    const QString id = FernwaveManager::CreateNotificationGroup(Access(), group(7));
    ASSERT_FALSE(id.isEmpty());
    // Creating is repeatable: a second call for the same group gives the existing id, not a new
    // one.
    EXPECT_EQ(FernwaveManager::CreateNotificationGroup(Access(), group(7)), id);
    EXPECT_EQ(codeOf([&] { FernwaveManager::CheckNotificationGroup(Access(), id); }), 0);
    EXPECT_EQ(codeOf([&] { FernwaveManager::CheckNotificationGroup(Access(), QStringLiteral("ng-none")); }),
              0xE03);

    // Rob reads group 7 but may not create its notification group.
    Become(QStringLiteral("reader.rob"));
    EXPECT_EQ(FernwaveManager::CreateNotificationGroup(Access(), group(7)), QString());
    // Pat's invitation is still open: not joined yet.
    Become(QStringLiteral("pending.pat"));
    // The id is the one created by the publisher above, so the group exists. That separates 0xE01,
    // known but not joined, from 0xE03 for an id nobody created.
    EXPECT_EQ(codeOf([&] { FernwaveManager::CheckNotificationGroup(Access(), id); }), 0xE01);
}

TEST_F(NotificationManagerTest, ARepliesWithoutAKnownCodeAreFailures)
{
    // The bodies carry codes in decimal: 3584 is 14 * 256, which is 0xE00. Code 0 counts as
    // success only together with status 200; with status 500 it becomes 0xE08, as does a reply
    // that is not JSON.
    const struct
    {
        const char* name;
        QJsonObject fault;
        int code;
    } cases[] = {
        {"text reply", {{"Status", 200}, {"Body", "all fine"}, {"ContentType", "text/plain"}}, 0xE08},
        {"site unreachable",
         {{"Status", 502},
          {"Body", "{\"ErrorCode\": 3584, \"Message\": \"down\"}"},
          {"ContentType", "application/json"}},
         0xE00},
        {"refusal carrying code 0",
         {{"Status", 500},
          {"Body", "{\"ErrorCode\": 0, \"Message\": \"no\"}"},
          {"ContentType", "application/json"}},
         0xE08},
        {"success with code 0",
         {{"Status", 200}, {"Body", "{\"ErrorCode\": 0}"}, {"ContentType", "application/json"}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so the fault of the previous case has to go before the next
        // one is planted.
        Server().ClearFaults();
        QJsonObject fault = c.fault;
        fault.insert(QStringLiteral("Path"), QStringLiteral("/api/account/@me/notification/ng-x/group"));
        Server().AddFault(fault);
        EXPECT_EQ(codeOf([&] { FernwaveManager::CheckNotificationGroup(Access(), QStringLiteral("ng-x")); }),
                  c.code);
    }
    Server().ClearFaults();
    Server().AddFault({{"Path", "/api/account/@me/notification/7/group"},
                       {"Status", 200},
                       {"Body", "{\"ErrorCode\": 0, \"Message\": \"\"}"},
                       {"ContentType", "application/json"}});
    // The planted reply reports success but holds no id, so the result is the same empty string as
    // for a refusal.
    EXPECT_EQ(FernwaveManager::CreateNotificationGroup(Access(), group(7)), QString());
}

TEST(NotificationSite, StagingIsReadOnceAndBothAddressesAreHttps)
{
    QTemporaryDir dir;
    // The directory is declared first and so outlives the settings, which write pending changes to
    // their file when destroyed.
    QSettings settings(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    EXPECT_EQ(FernwaveManager(&settings).GetFernwaveUrl(), FernwaveManager::ProductionUrl);
    settings.setValue(QStringLiteral("HelixidStaging"), true);
    // The manager is built while the value is true and asked after it is false again. It must
    // therefore keep what it read at construction; reading on demand would give the production
    // address.
    FernwaveManager staging(&settings);
    settings.setValue(QStringLiteral("HelixidStaging"), false);
    EXPECT_EQ(staging.GetFernwaveUrl(), FernwaveManager::StagingUrl);
    for (const QString& url : {FernwaveManager::ProductionUrl, FernwaveManager::StagingUrl}) {
        EXPECT_TRUE(url.startsWith(QLatin1String("https://")));
        EXPECT_TRUE(url.endsWith(QLatin1Char('/')));
    }
}

} // namespace
