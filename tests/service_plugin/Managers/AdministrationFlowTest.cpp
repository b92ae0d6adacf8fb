// The administration managers against nimbra-local: a group's life from creation to a member's
// removal, the invitation e-mail the service records, and the error codes the managers raise for
// failed calls, empty replies and the service's own refusals.

#include "support/AdministrationServer.h"
#include "support/ServiceErrors.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/AccountManager.h"
#include "service_plugin/Managers/EmailManager.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupModelManager.h"
#include "service_plugin/Managers/GroupUserManager.h"
#include "service_plugin/Managers/UserGroupManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ymrtest::codeOf;

using namespace kvo;

// Returns the ID of the first group with this name, or 0 if there is none. The tests use 0 as "not
// listed", which works because the IDs they look for are above 0.
int groupIdOf(const QList<AccountGroupInfo>& groups, const QString& name)
{
    for (const AccountGroupInfo& g : groups) {
        if (g.GetGroupName() == name) {
            return g.GetGroupId();
        }
    }
    return 0;
}

// Role and status may be left out. Deleting needs only the two IDs, and an update without a status
// leaves the stored one alone, as the promotion below shows.
GroupUserInfo member(int groupId, int userId, const QString& role = QString(),
                     const QString& status = QString())
{
    GroupUserInfo m;
    m.SetGroupId(groupId);
    m.SetUserId(userId);
    m.SetGroupUserRole(role);
    m.SetGroupStatus(status);
    return m;
}

// A modelId of 0 is used for models still to be created, whose ID the service assigns. The disk
// usage is 100 in each case, including the attempt on the full account.
ModelInfo model(int groupId, int modelId, const QString& name)
{
    ModelInfo m;
    m.SetGroupId(groupId);
    m.SetModelId(modelId);
    m.SetModelName(name);
    m.SetModelDiskUsage(100);
    return m;
}

using AdministrationFlow = ymrtest::AdministrationServer;

TEST_F(AdministrationFlow, GroupFromCreationToAMembersRemoval)
{
    // The same access record serves Ann and Ida further down. Who is calling is decided by
    // SignInAs(), not by this value.
    const AccessInfo access = Access();
    // The lambda is called on the spot to build the record inside the braced list. The new ID is
    // not returned here, so the test finds it by listing the groups and looking for the name.
    GroupManager::AddAccountGroups(access, {[] {
                                       AccountGroupInfo g;
                                       g.SetGroupName(QStringLiteral("Flow Group"));
                                       g.SetGroupDescription(QStringLiteral("made by the flow"));
                                       return g;
                                   }()});
    QList<AccountGroupInfo> groups;
    GroupManager::ListAccountGroups(access, groups);
    const int groupId = groupIdOf(groups, "Flow Group");
    // Stops the test on 0, because the steps that follow would otherwise address group 0.
    ASSERT_GT(groupId, 0);

    // Invited: the membership waits for the invitee.
    GroupUserManager::AddGroupUsers(access, {member(groupId, 506, "Reader")});
    EXPECT_EQ(GroupUserManager::GetGroupUser(access, groupId, 506).GetGroupStatus(), "Pending");
    // The mail is separate from the membership: Pat is written to here without having been added
    // to the group. Both addresses end up in one message.
    EmailManager::SendInvitationEmail(access, {"ida@nimbra.test", "pat@nimbra.test"}, "Flow Group");
    const QJsonArray emails = Server().Emails();
    ASSERT_FALSE(emails.isEmpty());
    const QJsonObject invitation = emails.last().toObject();
    EXPECT_EQ(invitation.value("Recipient").toString(), "ida@nimbra.test;pat@nimbra.test");
    EXPECT_EQ(invitation.value("Sender").toString(), "ann@nimbra.test");
    EXPECT_TRUE(invitation.value("Subject").toString().endsWith("Group Invitation"));
    // The expected text is built with ServiceUtil, so the check follows that function if its
    // format changes.
    EXPECT_TRUE(invitation.value("Message").toString().contains(
        ServiceUtil::FormatGroupAccountName("Flow Group", "Test Town")))
        << invitation.value("Message").toString().toStdString();

    // The invitee accepts; the group is then among its groups.
    SignInAs("invitee.ida");
    QList<AccountGroupInfo> idasGroups;
    // With false as last argument pending memberships are left out, so Ida does not see the group
    // until she accepts.
    UserGroupManager::ListUserGroups(access, 0, QString(), idasGroups, false);
    EXPECT_EQ(groupIdOf(idasGroups, "Flow Group"), 0);
    GroupUserManager::UpdateGroupUsers(access, {member(groupId, 506, "Reader", "Accepted")});
    UserGroupManager::ListUserGroups(access, 0, QString(), idasGroups, false);
    EXPECT_EQ(groupIdOf(idasGroups, "Flow Group"), groupId);
    // A member cannot raise its own role.
    EXPECT_NE(
        codeOf([&] { GroupUserManager::UpdateGroupUsers(access, {member(groupId, 506, "Publisher")}); }), 0);

    SignInAs("admin.ann");
    GroupUserManager::UpdateGroupUsers(access, {member(groupId, 506, "Publisher")});
    const GroupUserInfo promoted = GroupUserManager::GetGroupUser(access, groupId, 506);
    EXPECT_EQ(promoted.GetGroupUserRole(), "Publisher");
    // The promotion carried no status, yet the membership is still accepted: changing a role does
    // not send the member back to pending.
    EXPECT_EQ(promoted.GetGroupStatus(), "Accepted");

    GroupUserManager::DeleteGroupUsers(access, {member(groupId, 506)});
    // Asking for a removed member does not throw. The record that comes back has the two requested
    // IDs and an empty role, and its effective role falls back to Reader.
    const GroupUserInfo removed = GroupUserManager::GetGroupUser(access, groupId, 506);
    EXPECT_EQ(removed.GetGroupId(), groupId);
    EXPECT_EQ(removed.GetUserId(), 506);
    EXPECT_TRUE(removed.GetGroupUserRole().isEmpty());
    EXPECT_EQ(removed.GetEffectiveGroupUserRole(), "Reader");

    GroupManager::DeleteAccountGroups(access, {[groupId] {
                                          AccountGroupInfo g;
                                          g.SetGroupId(groupId);
                                          return g;
                                      }()});
    // The list still holds the group from the first listing, so finding 0 afterwards also shows
    // that the call replaces the old contents and does not append to them.
    GroupManager::ListAccountGroups(access, groups);
    EXPECT_EQ(groupIdOf(groups, "Flow Group"), 0);
}

TEST_F(AdministrationFlow, PendingGroupsAreLeftOutUnlessAskedFor)
{
    SignInAs("pending.pat");
    QList<AccountGroupInfo> groups;
    UserGroupManager::ListUserGroups(Access(), 0, QString(), groups, false);
    EXPECT_EQ(groupIdOf(groups, "Planning"), 0);
    // Pat's membership in group 7 has not been accepted. The only difference from the call above
    // is the last argument, which lets pending groups in.
    UserGroupManager::ListUserGroups(Access(), 0, QString(), groups, true);
    EXPECT_EQ(groupIdOf(groups, "Planning"), 7);
}

TEST_F(AdministrationFlow, AccountsOfTheSignedInUser)
{
    QList<AccountInfo> accounts;
    AccountManager::ListAccounts(Access(), {}, accounts, true);
    EXPECT_EQ(accounts.size(), 2);
    EXPECT_EQ(AccountManager::GetAccount(Access()).GetAccountDescription(), "The town of the tests");

    // Only the account ID differs from a working access record, so the failure can only come from
    // the account. The message has to name the ID that was asked for.
    AccessInfo unknown = Access();
    unknown.SetAccountId(QStringLiteral("00000000000000000000000000000000"));
    QString message;
    EXPECT_EQ(codeOf([&] { AccountManager::GetAccount(unknown); }, &message), 0x802);
    EXPECT_TRUE(message.contains("00000000000000000000000000000000")) << message.toStdString();
}

TEST_F(AdministrationFlow, ErrorCodesOfTheManagers)
{
    const AccessInfo access = Access();
    // Shared by the faults for creating, listing and deleting models in group 7. Where it matters,
    // a Method entry narrows the fault to one kind of request.
    const QString groupModels = QStringLiteral("/api/account/@me/group/7/model");
    // Each case pairs one manager call with the code and message it must raise. An empty fault
    // lets the service give its own answer; otherwise the server returns the prepared reply in its
    // place.
    const struct
    {
        const char* name;
        QJsonObject fault; // none: the service answers
        std::function<void()> call;
        int code;
        QString message; // a part of it
    } cases[] = {
        {"a model the service does not know",
         {},
         [&] { GroupModelManager::GetGroupModel(access, model(7, 999, "x"), false); },
         0x1202,
         "The model does not exist on the service."},
        {"a model in group 0",
         {},
         [&] { GroupModelManager::GetGroupModel(access, model(0, 11, "x"), false); },
         0x1003,
         "The account group ID is invalid."},
        {"an empty reply to a creation",
         {{"Method", "POST"},
          {"Path", groupModels},
          {"Status", 200},
          {"ContentType", "application/json"},
          {"Body", "[]"},
          {"Count", 1}},
         [&] { GroupModelManager::AddGroupModel(access, model(7, 0, "Ghost")); },
         0x1205,
         "Failed to add group model: \"Ghost\""},
        {"a model name taken in the group",
         {},
         [&] { GroupModelManager::AddGroupModel(access, model(7, 0, "Harbour")); },
         0x109,
         ""},
        {"a full account",
         {},
         [&] {
             // Uses its own access record because this case needs the full account and not the
             // default one.
             GroupModelManager::AddGroupModel(Access(0, FullAccountId()), model(9, 0, "One byte too many"));
         },
         0x806,
         ""},
        {"a failed group listing",
         {{"Path", "/api/account/@me/group"},
          {"Status", 502},
          {"ContentType", "text/html"},
          {"Body", "<h1>Bad gateway</h1><p>try later</p>"},
          {"Count", 1}},
         [&] {
             // The prepared reply is an HTML page, not JSON. Its readable text still has to reach
             // the message, so "try later" is looked for.
             QList<AccountGroupInfo> groups;
             GroupManager::ListAccountGroups(access, groups);
         },
         0x1004,
         "try later"},
        {"a failed model listing",
         {{"Path", groupModels},
          {"Status", 500},
          {"ContentType", "application/json"},
          {"Body", R"({"ErrorCode": 0, "Message": "store offline"})"},
          {"Count", 1}},
         [&] { GroupModelManager::GetGroupModel(access, model(7, 11, "Harbour"), false); },
         0x1004,
         "store offline"},
        {"a failed member listing",
         {{"Path", "/api/account/@me/group/7/user"}, {"Status", 503}, {"Count", 1}},
         [&] {
             // Only the group ID is set on the record passed in, which is enough for the listing.
             // The 503 carries no body, so just the code is compared.
             QList<GroupUserInfo> users;
             GroupUserManager::ListGroupUsers(
                 access,
                 [] {
                     AccountGroupInfo g;
                     g.SetGroupId(7);
                     return g;
                 }(),
                 users);
         },
         0x1304,
         ""},
        {"a failed deletion",
         {{"Method", "DELETE"}, {"Path", groupModels}, {"Status", 500}, {"Count", 1}},
         [&] { GroupModelManager::DeleteGroupModels(access, model(7, 12, "Airport")); },
         0x1207,
         ""},
        {"memberships of user 0",
         {},
         [&] {
             // A default-constructed AccountUserInfo has user ID 0, which is refused as invalid.
             QList<GroupUserInfo> result;
             GroupUserManager::ListUserGroupUsers(access, AccountUserInfo(), QString(), result);
         },
         0x1103,
         "The user ID is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case may have left over. A fault that was not used up would
        // otherwise answer the requests of the next case.
        Server().ClearFaults();
        if (!c.fault.isEmpty()) {
            Server().AddFault(c.fault);
        }
        QString message;
        EXPECT_EQ(codeOf(c.call, &message), c.code) << message.toStdString();
        // A case with an empty message compares just the code, because every string contains the
        // empty one.
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    }
    Server().ClearFaults();

    // Nothing is sent for empty lists.
    Server().ClearLog();
    // The log was cleared just before, so an empty log at the end speaks for these three calls
    // alone.
    GroupManager::AddAccountGroups(access, {});
    GroupUserManager::AddGroupUsers(access, {});
    GroupUserManager::DeleteGroupUsers(access, {});
    EXPECT_TRUE(Server().RequestLog().isEmpty());
}

TEST_F(AdministrationFlow, RolesAreEnforcedByTheService)
{
    const AccessInfo access = Access();
    // A Reader may read the group but neither publish into it nor administer it.
    SignInAs("reader.rob");
    // A name in the returned record shows that Rob really read the model, so the refusals below
    // are about rights and not about reaching the group.
    EXPECT_FALSE(
        GroupModelManager::GetGroupModel(access, model(7, 11, "Harbour"), false).GetModelName().isEmpty());
    QString message;
    EXPECT_EQ(codeOf([&] { GroupModelManager::AddGroupModel(access, model(7, 0, "Rob's")); }, &message),
              0x602);
    // The status shows that the request was sent and that the service refused it. The code alone
    // would not: 0x1207, for example, is raised for a 500 as well as for a 403.
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);
    EXPECT_EQ(codeOf([&] { GroupUserManager::AddGroupUsers(access, {member(7, 503, "Reader")}); }), 0x1305);
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);
    EXPECT_EQ(codeOf([&] { GroupModelManager::DeleteGroupModels(access, model(7, 12, "Airport")); }), 0x1207);
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);

    // An Author may not delete what a Publisher may; an outsider sees nothing of the account.
    SignInAs("author.abe");
    // Uses the same model as Rob's attempt. That one was refused, so model 12 is still there and
    // the 403 is about Abe's role.
    EXPECT_EQ(codeOf([&] { GroupModelManager::DeleteGroupModels(access, model(7, 12, "Airport")); }), 0x1207);
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);
    SignInAs("outsider.olga");
    // The same code as for a failed model listing, so here too the 403 is what marks it as a
    // refusal.
    EXPECT_EQ(codeOf([&] { GroupModelManager::GetGroupModel(access, model(7, 11, "Harbour"), false); }),
              0x1004);
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);

    SignInAs("publisher.pia");
    // Pia works on a model of her own, which keeps the models used by other calls in place. It is
    // sent with ID 0 and comes back with the ID the service gave it.
    const ModelInfo created = GroupModelManager::AddGroupModel(access, model(7, 0, "Pia's quay"));
    EXPECT_GT(created.GetModelId(), 0);
    GroupModelManager::DeleteGroupModels(access, created);
    // Looking up the deleted model gives the same code as an ID the service never knew, so the
    // deletion took effect.
    EXPECT_EQ(codeOf([&] { GroupModelManager::GetGroupModel(access, created, false); }), 0x1202);
}

} // namespace
