// The user preference cache against nimbra-local: the group picked when none was used, when a
// save sends, the escaped round trip, and a service that cannot be reached.

#include "ManagerServer.h"

#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/UserPreferenceManager.h"

#include "YMR_Framework/KvoApplication.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using kvo::UserPreferenceInfo;
using kvo::UserPreferenceManager;

// Picks the preference requests out of the server's log of received requests.
const QString kPreferencePath = QStringLiteral("/api/user/@me/preference");

class UserPreferenceManagerTest : public ymrtest::ManagerServer
{
protected:
    // Counts since the log was last cleared, so the expected numbers in a test are running totals:
    // 0, 1, 2, 3.
    static int Saves() { return Requests("PUT", kPreferencePath).size(); }
};

TEST_F(UserPreferenceManagerTest, LoadingPicksTheFirstAcceptedGroupWhenNoneWasUsed)
{
    {
        Become(QStringLiteral("publisher.pia"));
        UserPreferenceManager manager;
        manager.LoadUserPreference();
        // The argument says where the record comes from: false reads the cache, true asks the
        // service first and raises if that fails.
        const UserPreferenceInfo preference = manager.GetUserPreference(false);
        EXPECT_EQ(preference.GetLastUsedGroup().GetGroupId(), 7);
        EXPECT_EQ(preference.GetLastUsedGroup().GetAccountId(), Account());
        // Filling in the group is not an edit by the user. If it set the flag, the next plain save
        // would send a record nobody changed.
        EXPECT_FALSE(manager.IsUserPreferenceModified());
    }
    {
        // Pat's only membership is still pending: no group, and the record is cached anyway.
        Become(QStringLiteral("pending.pat"));
        UserPreferenceManager manager;
        UserPreferenceInfo changed;
        // A changed record is put in the cache first, so that the load has something to replace.
        // The message and the flag must both be gone afterwards.
        changed.SetPersonalizedInvitationMessage(QStringLiteral("stale"));
        manager.SetUserPreference(changed);
        ASSERT_TRUE(manager.IsUserPreferenceModified());
        manager.LoadUserPreference();
        EXPECT_EQ(manager.GetUserPreference(false).GetLastUsedGroup().GetGroupId(), 0);
        EXPECT_EQ(manager.GetUserPreference(false).GetPersonalizedInvitationMessage(), "");
        EXPECT_FALSE(manager.IsUserPreferenceModified());
    }
}

TEST_F(UserPreferenceManagerTest, ASaveSendsOnlyWhenModifiedUnlessForced)
{
    Become(QStringLiteral("author.abe"));
    UserPreferenceManager manager;
    manager.LoadUserPreference();
    // Drops what signing in and loading have logged, so that Saves() starts from 0.
    Server().ClearLog();

    manager.SaveUserPreference(false);
    EXPECT_EQ(Saves(), 0);

    // Dates and the modifying user do not make a change.
    UserPreferenceInfo record = manager.GetUserPreference(false);
    record.SetModificationUser(QStringLiteral("someone else"));
    manager.SetUserPreference(record);
    EXPECT_FALSE(manager.IsUserPreferenceModified());

    // A default group is a real difference, unlike the modifying user above: the flag goes up, an
    // unforced save sends one PUT, and its success takes the flag down again.
    record.SetDefaultGroup(Access(7));
    manager.SetUserPreference(record);
    EXPECT_TRUE(manager.IsUserPreferenceModified());
    manager.SaveUserPreference(false);
    EXPECT_EQ(Saves(), 1);
    EXPECT_FALSE(manager.IsUserPreferenceModified());

    // The flag is down here, so this PUT is owed to the argument alone.
    manager.SaveUserPreference(true);
    EXPECT_EQ(Saves(), 2);

    // Clearing keeps the flag: the next save sends the cleared record.
    record.SetPersonalizedInvitationMessage(QStringLiteral("changed"));
    manager.SetUserPreference(record);
    manager.ClearUserPreference();
    EXPECT_TRUE(manager.IsUserPreferenceModified());
    manager.SaveUserPreference(false);
    EXPECT_EQ(Saves(), 3);
    // Read back from the service, not the cache. Group 7 was stored by the earlier saves, so a 0
    // shows that the cleared record has replaced it.
    EXPECT_EQ(manager.GetUserPreference(true).GetDefaultGroup().GetGroupId(), 0);
}

TEST_F(UserPreferenceManagerTest, TheRecordTravelsAsEscapedTextAndComesBackEqual)
{
    Become(QStringLiteral("reader.rob"));
    UserPreferenceInfo record;
    // The text holds quotes, a line break, a percent sign, a backslash, letters outside ASCII and
    // a piece of JSON, all of which a missing or doubled escape would damage.
    record.SetPersonalizedInvitationMessage(
        QStringLiteral("Hi \"team\",\nline two: 100% \\ done; Straße & Plätze {\"x\": 1}"));
    record.SetDefaultGroup(Access(7));
    record.SetLastUsedGroup(Access(8));
    {
        UserPreferenceManager manager;
        manager.SetUserPreference(record);
        manager.SaveUserPreference(false);
        EXPECT_FALSE(manager.IsUserPreferenceModified());
    }
    const QJsonArray saves = Requests("PUT", kPreferencePath);
    ASSERT_EQ(saves.size(), 1);
    const QJsonObject body =
        QJsonDocument::fromJson(saves.first().toObject().value(QStringLiteral("Body")).toString().toUtf8())
            .object();
    // The body is JSON within JSON: one key, whose value is a string, and that string parses to an
    // object in turn. Sending the record as a nested object would fail the isString check.
    ASSERT_EQ(body.keys(), QStringList{QStringLiteral("UserPreference")});
    ASSERT_TRUE(body.value(QStringLiteral("UserPreference")).isString());
    EXPECT_TRUE(
        QJsonDocument::fromJson(body.value(QStringLiteral("UserPreference")).toString().toUtf8()).isObject());

    UserPreferenceManager fresh;
    // A second manager that asks the service, so the result does not come from the cache of the
    // one that saved.
    const UserPreferenceInfo loaded = fresh.GetUserPreference(true);
    EXPECT_TRUE(loaded == record);
    // The message and the group are also compared one by one, so the test does not rest on the
    // record's operator== alone.
    EXPECT_EQ(loaded.GetPersonalizedInvitationMessage(), record.GetPersonalizedInvitationMessage());
    EXPECT_EQ(loaded.GetLastUsedGroup().GetGroupId(), 8);
}

TEST_F(UserPreferenceManagerTest, AnUnreachableServiceLeavesTheCacheAndTheFlag)
{
    Become(QStringLiteral("author.abe"));
    // The access now leads to port 1 of the local machine, where no service is expected to answer.
    kvo::ServiceHooks::SetCurrentAccess(
        [] { return kvo::AccessInfo(QStringLiteral("Gone"), QStringLiteral("127.0.0.1:1"), Account()); });
    UserPreferenceManager manager;
    UserPreferenceInfo record;
    record.SetPersonalizedInvitationMessage(QStringLiteral("kept"));
    manager.SetUserPreference(record);

    // Neither call lets an exception out. The failed load must not replace the cached record and
    // the failed save must not lower the flag, or the unsent edit would be lost.
    manager.LoadUserPreference();
    manager.SaveUserPreference(false);
    EXPECT_EQ(manager.GetUserPreference(false).GetPersonalizedInvitationMessage(), "kept");
    EXPECT_TRUE(manager.IsUserPreferenceModified());
    try {
        manager.GetUserPreference(true);
        // Reached when nothing was thrown. Without it the test would pass although the failure had
        // been swallowed.
        ADD_FAILURE() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x1401);
    }
}

TEST(UserPreferenceDefaultInvitation, TheHostSettingTrimmedOrTheDefaultText)
{
    // The manager exists before the application and its settings, and the same object gives the
    // new text later, so the setting is looked up at each call.
    UserPreferenceManager manager;
    EXPECT_EQ(manager.GetDefaultInvitationMessage(), "Please accept my invitation.");
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    // Declared after the settings, so the application is destroyed before the object it was
    // pointed to.
    kvo::KvoApplication app;
    app.SetSettings(&settings);
    EXPECT_EQ(manager.GetDefaultInvitationMessage(), "Please accept my invitation.");
    // Blanks and line breaks around the value are cut: "  Join us.\n " becomes "Join us.".
    settings.setValue(QStringLiteral("DefaultInvitationMessage"), QStringLiteral("  Join us.\n "));
    EXPECT_EQ(manager.GetDefaultInvitationMessage(), "Join us.");
}

} // namespace
