// Role checks that read memberships from nimbra-local (only non-administrators above Reader are
// looked up), and the groups and models of a user in one request.

#include "ManagerServer.h"

#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/SecurityManager.h"
#include "service_plugin/Managers/UserManager.h"
#include "service_plugin/Managers/UserModelManager.h"

namespace {

using kvo::SecurityManager;

// Counts the server requests that a role check costs, and reads a user's groups and models in one
// request. Tests change user through Become(), which also makes the account the current access and
// empties the request log. The lookup functions are installed for each test and taken out again
// before the base fixture is torn down, so none of them stays behind for other tests.
class MembershipLookupTest : public ymrtest::ManagerServer
{
protected:
    void SetUp() override
    {
        ManagerServer::SetUp();
        kvo::GroupUserManager::InstallSecurityLookups();
    }
    void TearDown() override
    {
        SecurityManager::SetGroupUserLookups(nullptr, nullptr);
        ManagerServer::TearDown();
    }
    // The cases name a model either by its group alone (7 and an empty name) or by its name alone
    // (group 0).
    static kvo::ModelInfo model(int groupId, const char* name)
    {
        kvo::ModelInfo m;
        m.SetGroupId(groupId);
        m.SetModelName(QString::fromLatin1(name));
        return m;
    }
};

// The same author.abe costs one request when Author is required and none for Reader. In the second
// case the answer is the plain Reader, because no membership was read that could tell more.
TEST_F(MembershipLookupTest, OnlyNonAdministratorsAboveReaderAreLookedUp)
{
    const struct
    {
        const char* login;
        const char* required;
        int groupId;
        const char* modelName;
        int lookups;
        const char* role;
    } cases[] = {
        {"author.abe", "Author", 7, "", 1, "Author"},
        {"publisher.pia", "Publisher", 0, "Harbour", 1, "Publisher"},
        {"author.abe", "Reader", 7, "", 0, "Reader"},
        {"admin.ann", "Publisher", 7, "", 0, "Admin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " for " + c.required);
        Become(QString::fromLatin1(c.login));
        const kvo::AccountUserInfo user = kvo::UserManager::GetCurrentAccountUser(Access(), true);
        // Drops whatever fetching the user has logged, so that only the role check is counted.
        Server().ClearLog();
        const kvo::GroupUserInfo info =
            SecurityManager::GetGroupUserInfo(Access(), c.required, user, model(c.groupId, c.modelName));
        EXPECT_EQ(Server().RequestLog().size(), c.lookups);
        EXPECT_EQ(info.GetEffectiveGroupUserRole(), c.role);
    }
    // A reader's membership does not cover Author: refused with 0x602.
    Become(QStringLiteral("reader.rob"));
    const kvo::AccountUserInfo rob = kvo::UserManager::GetCurrentAccountUser(Access(), true);
    const kvo::GroupUserInfo info = SecurityManager::GetGroupUserInfo(Access(), "Author", rob, model(7, ""));
    EXPECT_EQ(info.GetEffectiveGroupUserRole(), "Reader");
    // The call above returns the lower role without throwing; the refusal comes from comparing it
    // with the required one.
    EXPECT_FALSE(SecurityManager::HasPermission(info.GetEffectiveGroupUserRole(), "Author", false));
}

TEST_F(MembershipLookupTest, GroupsAndModelsOfAUserInOneRequest)
{
    Become(QStringLiteral("publisher.pia"));
    QList<kvo::AccountGroupInfo> groups;
    QList<kvo::ModelInfo> models;
    // The id list goes out as the request body and narrows the answer to one model and its group.
    kvo::UserModelManager::ListUserModels(Access(), QString(), kvo::AccountUserInfo(), {12}, groups, models);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().GetGroupId(), 7);
    ASSERT_EQ(models.size(), 1);
    EXPECT_EQ(models.first().GetModelName(), "Airport");
    const QJsonObject request = LastRequest();
    EXPECT_TRUE(request.value(QStringLiteral("Path")).toString().endsWith(QLatin1String("/user/@me/model")));
    // Blanks are removed, so the check does not depend on how the JSON is laid out.
    EXPECT_EQ(request.value(QStringLiteral("Body")).toString().remove(QLatin1Char(' ')), "[12]");

    // The name goes into the path, and an empty id list sends no body at all, not even an empty
    // array.
    kvo::UserModelManager::ListUserModels(Access(), QStringLiteral("@proposals"), kvo::AccountUserInfo(), {},
                                          groups, models);
    EXPECT_EQ(models.size(), 2);
    EXPECT_TRUE(
        LastRequest().value(QStringLiteral("Path")).toString().endsWith(QLatin1String("/model/@proposals")));
    EXPECT_EQ(LastRequest().value(QStringLiteral("Body")).toString(), "");

    // Only an administrator may ask for another user's models.
    Become(QStringLiteral("outsider.olga"));
    kvo::AccountUserInfo pia;
    pia.SetUserId(504);
    // Written out as try and catch because the error code matters too; the added failure catches a
    // call that returns normally.
    try {
        kvo::UserModelManager::ListUserModels(Access(), QString(), pia, {}, groups, models);
        ADD_FAILURE() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0xF04);
    }
    EXPECT_EQ(models.size(), 2); // left as it was on a failure
}

} // namespace
