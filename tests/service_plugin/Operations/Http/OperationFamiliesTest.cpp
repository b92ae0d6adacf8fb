// The REST operation families against nimbra-local: per call the method, path and body the
// service recorded and the reply turned into records; the argument checks that refuse a call
// before it is sent.

#include "support/AdministrationServer.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/Account/OpListAccounts.h"
#include "service_plugin/Operations/Http/AccountGroup/OpAddAccountGroups.h"
#include "service_plugin/Operations/Http/AccountGroup/OpDeleteAccountGroups.h"
#include "service_plugin/Operations/Http/AccountGroup/OpListAccountGroups.h"
#include "service_plugin/Operations/Http/AccountGroup/OpUpdateAccountGroups.h"
#include "service_plugin/Operations/Http/AccountModel/OpCreateAccountModels.h"
#include "service_plugin/Operations/Http/AccountModel/OpListAccountModels.h"
#include "service_plugin/Operations/Http/AccountUser/OpListAccountUsers.h"
#include "service_plugin/Operations/Http/Email/OpSendEmail.h"
#include "service_plugin/Operations/Http/GroupModel/OpAddGroupModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpDeleteGroupModels.h"
#include "service_plugin/Operations/Http/GroupModel/OpGetModelHistory.h"
#include "service_plugin/Operations/Http/GroupModel/OpListGroupModels.h"
#include "service_plugin/Operations/Http/GroupUser/OpDeleteGroupUsers.h"
#include "service_plugin/Operations/Http/GroupUser/OpListGroupUsers.h"
#include "service_plugin/Operations/Http/ModelProposal/OpDeleteModelProposals.h"
#include "service_plugin/Operations/Http/ModelProposal/OpListModelProposals.h"
#include "service_plugin/Operations/Http/ModelResource/OpAddModelResources.h"
#include "service_plugin/Operations/Http/ModelResource/OpListModelResources.h"
#include "service_plugin/Operations/Http/Notification/OpCheckNotificationGroup.h"
#include "service_plugin/Operations/Http/Notification/OpCreateNotificationGroup.h"
#include "service_plugin/Operations/Http/Notification/OpSendNotification.h"
#include "service_plugin/Operations/Http/UserGroup/OpListUserGroups.h"
#include "service_plugin/Operations/Http/UserGroupUser/OpListUserGroupUsers.h"
#include "service_plugin/Operations/Http/UserModel/OpListUserModels.h"
#include "service_plugin/Operations/Http/UserPreference/OpGetUserPreference.h"
#include "service_plugin/Operations/Http/UserPreference/OpSaveUserPreference.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kvo;

// The reply's order and duplicates are kept, so comparing the result with a literal list checks
// the order of the records as well as the names.
QStringList names(const QList<ModelInfo>& models)
{
    QStringList out;
    for (const ModelInfo& m : models) {
        out << m.GetModelName();
    }
    return out;
}

QStringList names(const QList<AccountGroupInfo>& groups)
{
    QStringList out;
    for (const AccountGroupInfo& g : groups) {
        out << g.GetGroupName();
    }
    return out;
}

// Group records built here serve both as new groups and as references to existing ones. An id of 0
// stands for a group that the service has not numbered yet.
AccountGroupInfo group(int id, const QString& name, const QString& description = QString())
{
    AccountGroupInfo g;
    g.SetGroupId(id);
    g.SetGroupName(name);
    g.SetGroupDescription(description);
    return g;
}

// The group id comes first and the model id second. Both are int, so swapped arguments would still
// compile. A model id of 0 is used for a model still to be created, and the name stays null where
// the ids alone address the model.
ModelInfo model(int groupId, int modelId, const QString& name = QString())
{
    ModelInfo m;
    m.SetGroupId(groupId);
    m.SetModelId(modelId);
    m.SetModelName(name);
    return m;
}

// A lone asterisk is not valid JSON, so this marker cannot be confused with a body that a case
// really expects.
const QByteArray kWholeRecords = "*";

// Each table entry is one call. Make wraps the construction and initialisation of a concrete
// operation, and Run executes it, compares the recorded request with the entry and then hands the
// operation to the entry's check. Entries of a table share one server and run in order, so a later
// entry may depend on what an earlier one changed.
class OperationFamilies : public ymrtest::AdministrationServer
{
protected:
    // The entries are brace-initialised by position, so a change in the order of these members has
    // to be carried through the tables below.
    struct Case
    {
        const char* name;
        // Deferred construction: the operation is created and initialised when Run calls this, not
        // when the table is built. An entry can therefore use a value that an earlier entry's
        // check has stored.
        std::function<std::unique_ptr<HttpOperation>(const AccessInfo&)> make;
        const char* method;
        // An empty path is a placeholder for one that is not known while the table is built. The
        // caller must fill it in on a copy before calling Run, which compares it literally.
        QString path;
        // Compared as JSON; empty: the request carries no body; kWholeRecords: not compared (bodies
        // of whole records, whose effect the check or a later case reads back).
        QByteArray body;
        // Optional, nullptr where the request alone is of interest. The operation arrives as its
        // base class, so the static_cast in a check must name the same type as the Make in that
        // entry.
        std::function<void(HttpOperation&)> check;
    };

    // An ASSERT that fails in here returns from this function and not from the test body, so a
    // loop over a table goes on with its next entry. The same holds for an ASSERT inside a check,
    // which leaves just that lambda.
    void Run(const Case& c, int groupId = 0)
    {
        SCOPED_TRACE(c.name);
        // Emptied before the operation is built, so that the request examined below belongs to
        // this entry and not to an earlier one.
        Server().ClearLog();
        std::unique_ptr<HttpOperation> op = c.make(Access(groupId));
        // A failed call ends the entry here, since neither its request nor its records would be
        // worth comparing. The HTTP status and the error message go into the failure text.
        ASSERT_TRUE(op->Execute()) << op->GetHttpStatus() << " " << op->GetErrorMessage().toStdString();
        const QJsonObject request = LastRequest();
        EXPECT_EQ(request.value("Method").toString(), QString::fromLatin1(c.method));
        EXPECT_EQ(request.value("Path").toString(), c.path);
        const QByteArray body = request.value("Body").toString().toUtf8();
        // This tests the expected text, not its JSON meaning: "" demands that nothing was sent,
        // while "{}" demands a body that is an empty object. Listing the accounts expects "{}",
        // listing the account groups expects no body.
        if (c.body.isEmpty()) {
            EXPECT_TRUE(body.isEmpty()) << body.constData();
        } else if (c.body != kWholeRecords) {
            // Parsing both sides makes key order and white space irrelevant, which lets the tables
            // wrap long bodies over two lines. The expected text must itself be valid JSON,
            // because unparsable text becomes a null document and would equal another unparsable
            // body.
            EXPECT_EQ(QJsonDocument::fromJson(body), QJsonDocument::fromJson(c.body)) << body.constData();
        }
        // Runs after the request has been compared, so a check may send requests of its own
        // without disturbing the comparison above.
        if (c.check) {
            c.check(*op);
        }
    }

    template <class Op>
    static std::function<std::unique_ptr<HttpOperation>(const AccessInfo&)>
    Make(std::function<void(Op&, const AccessInfo&)> init)
    {
        // The initialiser is captured by value because the returned function is stored in the
        // table and called long after Make has returned.
        return [init](const AccessInfo& access) {
            auto op = std::make_unique<Op>();
            init(*op, access);
            // The explicit conversion gives the lambda the base-class pointer as its return type,
            // so that operations of different types fit into the same table.
            return std::unique_ptr<HttpOperation>(std::move(op));
        };
    }
};

// Follows one account group through its whole life: the first table adds it, a listing finds the
// id it was given, and the second table renames and deletes it by that id. The other entries in
// the first table read accounts, users and models, or send an e-mail.
TEST_F(OperationFamilies, AccountAreaCalls)
{
    const Case cases[] = {
        {"list accounts", Make<OpListAccounts>([](OpListAccounts& op, const AccessInfo& a) {
             // With no accounts given and the last argument false, the body is an empty object.
             // The next entry sets both and gets AccountIdList and AdminFlag.
             op.Initialize(a, true, {}, false);
         }),
         "POST", "/api/account", "{}",
         [](HttpOperation& op) {
             QStringList accounts;
             for (const AccountInfo& a : static_cast<OpListAccounts&>(op).GetAccounts()) {
                 accounts << a.GetAccountName();
             }
             // Sorted here so that the order in which the service returns the accounts does not
             // matter.
             accounts.sort();
             EXPECT_EQ(accounts, (QStringList{"Full Town", "Test Town"}));
         }},
        {"list administered accounts by id",
         Make<OpListAccounts>([](OpListAccounts& op, const AccessInfo& a) {
             AccountInfo account;
             account.SetAccountId(QString::fromLatin1(AccountId()));
             // The second account has no id. The expected AccountIdList holds one entry for the
             // two accounts passed, so a record without an id must be left out and not sent as an
             // empty string.
             op.Initialize(a, true, {account, AccountInfo()}, true);
         }),
         "POST", "/api/account", QByteArray(R"({"AdminFlag": 1, "AccountIdList": [")") + AccountId() + "\"]}",
         [](HttpOperation& op) {
             const QList<AccountInfo>& accounts = static_cast<OpListAccounts&>(op).GetAccounts();
             ASSERT_EQ(accounts.size(), 1);
             EXPECT_EQ(accounts[0].GetAccountName(), "Test Town");
             EXPECT_EQ(accounts[0].GetContactEmail(), "town@nimbra.test");
             EXPECT_EQ(accounts[0].GetAccountDiskLimit(), 1000000000);
         }},
        {"list account groups", Make<OpListAccountGroups>([](OpListAccountGroups& op, const AccessInfo& a) {
             op.Initialize(a, true);
         }),
         "POST", "/api/account/@me/group", "",
         [](HttpOperation& op) {
             const QList<AccountGroupInfo>& groups = static_cast<OpListAccountGroups&>(op).GetAccountGroups();
             // The percent sign and the umlaut come through the list's percent-encoding unchanged.
             EXPECT_TRUE(names(groups).contains(QStringLiteral("Straßen & Plätze 100%")))
                 << names(groups).join(",").toStdString();
             EXPECT_TRUE(names(groups).contains("Planning"));
         }},
        {"add an account group", Make<OpAddAccountGroups>([](OpAddAccountGroups& op, const AccessInfo& a) {
             // Sent with id 0, as the service assigns the id. The result is not checked here but
             // by the listing after the loop, which looks the group up by name.
             op.Initialize(a, QList<AccountGroupInfo>{group(0, "Families Added", "new")});
         }),
         "PUT", "/api/account/@me/group", kWholeRecords, nullptr},
        {"list the signed-in user's accounts' users",
         Make<OpListAccountUsers>(
             [](OpListAccountUsers& op, const AccessInfo& a) { op.Initialize(a, true); }),
         "POST", "/api/account/@me/user/@me", "",
         [](HttpOperation& op) {
             const QList<AccountUserInfo>& users = static_cast<OpListAccountUsers&>(op).GetAccountUsers();
             // Stops the check before users[0] is read from an empty list.
             ASSERT_EQ(users.size(), 1);
             EXPECT_EQ(users[0].GetUserId(), 501);
             EXPECT_EQ(users[0].GetUserEmail(), "ann@nimbra.test");
             EXPECT_EQ(users[0].GetAdminFlag(), 1);
         }},
        {"list account models, sorted by name",
         Make<OpListAccountModels>(
             [](OpListAccountModels& op, const AccessInfo& a) { op.Initialize(a, QString(), {}); }),
         "POST", "/api/account/@me/model", "",
         [](HttpOperation& op) {
             // Compared without sorting, so the order is part of the expectation: Harbour has to
             // come before Airport.
             EXPECT_EQ(names(static_cast<OpListAccountModels&>(op).GetModels()),
                       (QStringList{"Harbour", "Airport"}));
         }},
        {"list account models with their proposals",
         Make<OpListAccountModels>([](OpListAccountModels& op, const AccessInfo& a) {
             // For the models of an account the filter becomes the last segment of the path; an
             // empty filter, as in the entry before, adds none. The models of a group take the
             // same filter in the body, as ResourceFilter.
             op.Initialize(a, QStringLiteral("@proposals"), {});
         }),
         "POST", "/api/account/@me/model/@proposals", "",
         [](HttpOperation& op) {
             const QList<ModelInfo>& models = static_cast<OpListAccountModels&>(op).GetModels();
             ASSERT_EQ(models.size(), 2);
             EXPECT_EQ(models[0].GetProposals().keys(), (QStringList{"night", "winter"}));
         }},
        {"send an e-mail", Make<OpSendEmail>([](OpSendEmail& op, const AccessInfo& a) {
             EmailInfo email;
             email.SetSender("ann@nimbra.test");
             // Two recipients in one string, separated by a semicolon. The expected body and the
             // recorded e-mail both hold the string unsplit.
             email.SetRecipient("rob@nimbra.test;pia@nimbra.test");
             email.SetSubject("Plans");
             // The angle brackets show whether the text is escaped as markup on the way: the
             // request and the e-mail the server recorded must both contain them literally.
             email.SetMessage("See the <harbour>");
             op.Initialize(a, email);
         }),
         "POST", "/api/account/@me/email",
         R"({"Sender": "ann@nimbra.test", "Recipient": "rob@nimbra.test;pia@nimbra.test", "Subject": "Plans",
             "Message": "See the <harbour>", "AttachmentName": "", "AttachmentContent": ""})",
         [this](HttpOperation&) {
             const QJsonArray emails = Server().Emails();
             // last() must not be called on an empty array, hence an ASSERT and not an EXPECT.
             ASSERT_FALSE(emails.isEmpty());
             EXPECT_EQ(emails.last().toObject().value("Recipient").toString(),
                       "rob@nimbra.test;pia@nimbra.test");
             EXPECT_EQ(emails.last().toObject().value("Message").toString(), "See the <harbour>");
         }},
    };
    for (const Case& c : cases) {
        Run(c);
    }

    // The group added above comes back with its id; updating and deleting address it.
    OpListAccountGroups list;
    // Initialised once and executed three times: here, after the renaming and after the deletion.
    // The closing check that the name is gone depends on a new Execute replacing the records of
    // the previous one.
    list.Initialize(Access(), true);
    ASSERT_TRUE(list.Execute());
    int added = 0;
    for (const AccountGroupInfo& g : list.GetAccountGroups()) {
        if (g.GetGroupName() == "Families Added") {
            added = g.GetGroupId();
        }
    }
    // 0 means that the group was not found. Stopping here keeps the update and the deletion below
    // from being sent with an id that belongs to no group.
    ASSERT_GT(added, 0);
    // A second table is needed because its entries contain the id just found: the lambdas copy it
    // and the expected body of the deletion is built from it. With an id of 12 that body would be
    // "[12]", a bare array of ids.
    const Case changes[] = {
        {"update an account group",
         Make<OpUpdateAccountGroups>([added](OpUpdateAccountGroups& op, const AccessInfo& a) {
             op.Initialize(a, QList<AccountGroupInfo>{group(added, "Families Renamed", "changed")});
         }),
         "POST", "/api/account/@me/group", kWholeRecords,
         [&](HttpOperation&) {
             // Reads the new name back from the service, since Run does not compare the body of
             // the update.
             ASSERT_TRUE(list.Execute());
             EXPECT_TRUE(names(list.GetAccountGroups()).contains("Families Renamed"));
         }},
        {"delete account groups",
         Make<OpDeleteAccountGroups>([added](OpDeleteAccountGroups& op, const AccessInfo& a) {
             op.Initialize(a, QList<int>{added});
         }),
         "DELETE", "/api/account/@me/group", QByteArray("[") + QByteArray::number(added) + "]", nullptr},
    };
    for (const Case& c : changes) {
        Run(c);
    }
    // The deletion has no check of its own; its effect shows in this last listing.
    ASSERT_TRUE(list.Execute());
    EXPECT_FALSE(names(list.GetAccountGroups()).contains("Families Renamed"));
}

// Creating account models posts a form to the service script and not JSON to a REST path. The body
// therefore has to be taken apart field by field, which Run does not do.
TEST_F(OperationFamilies, AccountModelsAreCreatedThroughTheForm)
{
    OpCreateAccountModels op;
    // The ampersand is deliberate: it separates fields in a form body, so unless it is
    // percent-encoded it would cut the AccountModels value short and the JSON would no longer
    // parse.
    ModelInfo m = model(8, 0, QStringLiteral("Form & Function"));
    m.SetModelDescription(QStringLiteral("made by form"));
    op.Initialize(Access(), {m});
    ASSERT_TRUE(op.Execute()) << op.GetErrorMessage().toStdString();
    const QJsonObject request = LastRequest();
    EXPECT_EQ(request.value("Method").toString(), "POST");
    EXPECT_EQ(request.value("Path").toString(), "/base/core/service.py");
    // Splits the body at its separators first and decodes the single value afterwards. An encoded
    // %26 thus returns as part of the name and is not taken for a separator.
    const QUrlQuery form(request.value("Body").toString());
    const QJsonArray models =
        QJsonDocument::fromJson(form.queryItemValue("AccountModels", QUrl::FullyDecoded).toUtf8()).array();
    ASSERT_EQ(models.size(), 1);
    EXPECT_EQ(models[0].toObject().value("ModelName").toString(), "Form & Function");
    // Just the presence of the field is required; its content is not compared.
    EXPECT_TRUE(form.hasQueryItem("ClientInfo"));

    OpListGroupModels list;
    list.Initialize(Access(), true, 8, QString());
    ASSERT_TRUE(list.Execute());
    // The comparison is with the complete list, so group 8 must have no other models when this
    // test starts.
    EXPECT_EQ(names(list.GetModels()), QStringList{"Form & Function"});
}

// The order of the entries matters: the resources are added before they are listed, and the
// proposals night and winter are read before winter is deleted.
TEST_F(OperationFamilies, GroupModelUserAndProposalCalls)
{
    const Case cases[] = {
        {"list group models", Make<OpListGroupModels>([](OpListGroupModels& op, const AccessInfo& a) {
             // An empty filter is left out of the body, which leaves "{}". The next entry passes a
             // filter and gets it back as ResourceFilter.
             op.Initialize(a, true, 7, QString());
         }),
         "POST", "/api/account/@me/group/7/model", "{}",
         [](HttpOperation& op) {
             const QList<ModelInfo>& models = static_cast<OpListGroupModels&>(op).GetModels();
             EXPECT_EQ(names(models), (QStringList{"Harbour", "Airport"}));
             // Where the model's repository and textures live on the service.
             for (const ModelInfo& m : models) {
                 EXPECT_TRUE(m.GetModelUrlPath().startsWith('/')) << m.GetModelUrlPath().toStdString();
             }
         }},
        {"list group models with proposals",
         Make<OpListGroupModels>([](OpListGroupModels& op, const AccessInfo& a) {
             op.Initialize(a, true, 7, QStringLiteral("@proposals"));
         }),
         "POST", "/api/account/@me/group/7/model", R"({"ResourceFilter": "@proposals"})",
         [](HttpOperation& op) {
             const QList<ModelInfo>& models = static_cast<OpListGroupModels&>(op).GetModels();
             ASSERT_EQ(models.size(), 2);
             EXPECT_EQ(models[0].GetProposals().value("night"), "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");
         }},
        {"model history in a date range",
         Make<OpGetModelHistory>([](OpGetModelHistory& op, const AccessInfo& a) {
             // The two times are 60 seconds apart: 1349699460 is 2012-10-08 12:31:00 UTC and
             // 1349699520 is 12:32:00. The body carries them as UTC text without a zone, so
             // formatting in local time would fail on a machine in another time zone. The null
             // proposal name is sent as an empty string.
             op.Initialize(a, model(7, 11), QString(), QDateTime::fromSecsSinceEpoch(1349699460, Qt::UTC),
                           QDateTime::fromSecsSinceEpoch(1349699520, Qt::UTC));
         }),
         "POST", "/api/account/@me/group/7/model/11/history",
         R"({"ProposalName": "", "StartDate": "2012-10-08 12:31:00", "EndDate": "2012-10-08 12:32:00"})",
         [](HttpOperation& op) {
             const QList<ModelHistoryInfo>& history = static_cast<OpGetModelHistory&>(op).GetModelHistory();
             ASSERT_EQ(history.size(), 2);
             QStringList descriptions{history[0].GetDescription(), history[1].GetDescription()};
             descriptions.sort();
             EXPECT_EQ(descriptions, (QStringList{"Quay walls & cranes", "Roads"}));
         }},
        {"list a group's users", Make<OpListGroupUsers>([](OpListGroupUsers& op, const AccessInfo& a) {
             // An empty user list sends no body and asks for the whole group. The entry after the
             // next one names a user and sends "[502]".
             op.Initialize(a, group(7, "Planning"), {});
         }),
         "POST", "/api/account/@me/group/7/user", "",
         [](HttpOperation& op) {
             QMap<int, QString> roles;
             for (const GroupUserInfo& u : static_cast<OpListGroupUsers&>(op).GetGroupUsers()) {
                 // Keyed by user id, so the order of the reply does not matter. A user missing
                 // from the reply gives an empty string below and fails the comparison. User 507
                 // shows that pending members are listed too.
                 roles[u.GetUserId()] = u.GetGroupUserRole() + "/" + u.GetGroupStatus();
             }
             EXPECT_EQ(roles.value(502), "Reader/Accepted");
             EXPECT_EQ(roles.value(504), "Publisher/Accepted");
             EXPECT_EQ(roles.value(507), "Publisher/Pending");
         }},
        {"list some of a group's users",
         Make<OpListGroupUsers>([](OpListGroupUsers& op, const AccessInfo& a) {
             GroupUserInfo rob;
             // Must be the id of the group being asked about; RefusedBeforeSending shows that a
             // listed user of another group is rejected.
             rob.SetGroupId(7);
             rob.SetUserId(502);
             op.Initialize(a, group(7, "Planning"), {rob});
         }),
         "POST", "/api/account/@me/group/7/user", "[502]",
         [](HttpOperation& op) {
             const QList<GroupUserInfo>& users = static_cast<OpListGroupUsers&>(op).GetGroupUsers();
             ASSERT_EQ(users.size(), 1);
             EXPECT_EQ(users[0].GetUserId(), 502);
         }},
        {"list a model's proposals",
         Make<OpListModelProposals>(
             [](OpListModelProposals& op, const AccessInfo& a) { op.Initialize(a, model(7, 11)); }),
         "POST", "/api/account/@me/group/7/model/11/proposal", "",
         [](HttpOperation& op) {
             QStringList proposals;
             for (const ModelProposalInfo& p : static_cast<OpListModelProposals&>(op).GetProposals()) {
                 proposals << p.GetProposalName();
             }
             proposals.sort();
             EXPECT_EQ(proposals, (QStringList{"night", "winter"}));
         }},
        {"add model resources of two models: all under the first",
         Make<OpAddModelResources>([](OpAddModelResources& op, const AccessInfo& a) {
             ModelResourceInfo one;
             one.SetModelId(12);
             one.SetResourceName("2012-10-08_terrain0");
             one.SetResourceModificationDate(QDateTime::fromSecsSinceEpoch(1349699400, Qt::UTC));
             ModelResourceInfo two = one;
             // The two resources name different models, 12 and 11. The path takes the id of the
             // first, and the next entry finds both resources under model 12, so the id set here
             // does not decide where the second one ends up.
             two.SetModelId(11);
             two.SetResourceName("2012-10-08_terrain1");
             op.Initialize(a, {one, two});
         }),
         "PUT", "/api/account/@me/model/12/modelresource", kWholeRecords, nullptr},
        {"list model resources",
         Make<OpListModelResources>(
             [](OpListModelResources& op, const AccessInfo& a) { op.Initialize(a, true, 12); }),
         "POST", "/api/account/@me/model/12/modelresource", "",
         [](HttpOperation& op) {
             QStringList resources;
             for (const ModelResourceInfo& r : static_cast<OpListModelResources&>(op).GetModelResources()) {
                 resources << r.GetResourceName();
                 // Holds for the resource that was sent with model id 11 as well.
                 EXPECT_EQ(r.GetModelId(), 12);
             }
             resources.sort();
             EXPECT_EQ(resources, (QStringList{"2012-10-08_terrain0", "2012-10-08_terrain1"}));
         }},
        {"delete a proposal",
         Make<OpDeleteModelProposals>([](OpDeleteModelProposals& op, const AccessInfo& a) {
             ModelProposalInfo winter;
             winter.SetProposalName("winter");
             op.Initialize(a, model(7, 11), {winter});
         }),
         "DELETE", "/api/account/@me/group/7/model/11/proposal", kWholeRecords, nullptr},
    };
    for (const Case& c : cases) {
        Run(c);
    }
    // The deletion above compares neither body nor reply, so its effect is read back here: winter
    // is gone and night remains.
    OpListModelProposals proposals;
    proposals.Initialize(Access(), model(7, 11));
    ASSERT_TRUE(proposals.Execute());
    ASSERT_EQ(proposals.GetProposals().size(), 1);
    EXPECT_EQ(proposals.GetProposals()[0].GetProposalName(), "night");
}

TEST_F(OperationFamilies, NotificationAndUserSideCalls)
{
    UserPreferenceInfo preference;
    // Quotes and a line break need escaping in JSON, and the preference is JSON text inside
    // another JSON object, so they are escaped twice. Reading the preference back shows whether
    // both layers are undone.
    preference.SetPersonalizedInvitationMessage(QStringLiteral("Welcome \"aboard\"\nsee you"));
    AccessInfo defaultGroup = Access(7);
    defaultGroup.SetGroupName("Planning");
    preference.SetDefaultGroup(defaultGroup);

    // Links the first entries: the check of the first stores the name, and the second uses it for
    // its operation and its path. It has to outlive the table, whose lambdas refer to it.
    QString notificationGroup;
    const Case cases[] = {
        {"create a notification group",
         Make<OpCreateNotificationGroup>([](OpCreateNotificationGroup& op, const AccessInfo& a) {
             op.Initialize(a, group(7, "Planning"));
         }),
         "PUT", "/api/account/@me/notification/7/group", "",
         [&notificationGroup](HttpOperation& op) {
             // The reply's message names the notification group.
             notificationGroup =
                 QJsonDocument::fromJson(op.GetReplyData()).object().value("Message").toString();
             EXPECT_FALSE(notificationGroup.isEmpty());
         }},
        {"check a notification group",
         Make<OpCheckNotificationGroup>(
             [&notificationGroup](OpCheckNotificationGroup& op, const AccessInfo& a) {
                 // Captured by reference, because the variable is still empty while the table is
                 // built. By the time Run creates this operation, the first entry has stored the
                 // name.
                 op.Initialize(a, notificationGroup);
             }),
         "POST", "", "", nullptr},
        {"send a notification", Make<OpSendNotification>([](OpSendNotification& op, const AccessInfo& a) {
             NotificationInfo n;
             n.SetGroupId(7);
             n.SetMessage(QStringLiteral("Harbour published"));
             op.Initialize(a, n);
         }),
         "POST", "/api/account/@me/notification", R"({"Message": "Harbour published", "GroupId": 7})",
         [this](HttpOperation&) {
             const QJsonArray notifications = Server().Notifications();
             ASSERT_FALSE(notifications.isEmpty());
             EXPECT_EQ(notifications.last().toObject().value("GroupId").toInt(), 7);
             EXPECT_EQ(notifications.last().toObject().value("Message").toString(), "Harbour published");
         }},
        {"the signed-in user's groups in the account",
         Make<OpListUserGroups>(
             [](OpListUserGroups& op, const AccessInfo& a) { op.Initialize(a, 0, QString()); }),
         "POST", "/api/account/@me/user/@me/group", "",
         [](HttpOperation& op) {
             EXPECT_TRUE(names(static_cast<OpListUserGroups&>(op).GetGroups()).contains("Planning"));
         }},
        {"the signed-in user's groups and models",
         Make<OpListUserModels>([](OpListUserModels& op, const AccessInfo& a) { op.Initialize(a, 0); }),
         "POST", "/api/account/@me/user/@me/model", "",
         [](HttpOperation& op) {
             // One reply fills two lists, the groups and the models, so both are checked on the
             // same operation.
             auto& list = static_cast<OpListUserModels&>(op);
             EXPECT_TRUE(names(list.GetGroups()).contains("Planning"));
             EXPECT_TRUE(names(list.GetModels()).contains("Harbour"));
         }},
        {"save the preference",
         Make<OpSaveUserPreference>(
             [preference](OpSaveUserPreference& op, const AccessInfo& a) { op.Initialize(a, preference); }),
         "PUT", "/api/user/@me/preference", kWholeRecords,
         [this](HttpOperation&) {
             // The record travels as a JSON text inside the object.
             const QJsonObject sent =
                 QJsonDocument::fromJson(LastRequest().value("Body").toString().toUtf8()).object();
             // Were the record sent as a nested object, toString() would return an empty string,
             // so the type is asserted before the text is parsed.
             ASSERT_TRUE(sent.value("UserPreference").isString());
             EXPECT_TRUE(
                 QJsonDocument::fromJson(sent.value("UserPreference").toString().toUtf8()).isObject());
         }},
        {"read the preference back",
         Make<OpGetUserPreference>(
             [](OpGetUserPreference& op, const AccessInfo& a) { op.Initialize(a, true); }),
         "POST", "/api/user/@me/preference", "",
         [preference](HttpOperation& op) {
             const UserPreferenceInfo& read = static_cast<OpGetUserPreference&>(op).GetUserPreference();
             // Compares with the preference saved by the entry before, which therefore has to run
             // first.
             EXPECT_EQ(read.GetPersonalizedInvitationMessage(),
                       preference.GetPersonalizedInvitationMessage());
             EXPECT_EQ(read.GetDefaultGroup().GetGroupId(), 7);
         }},
    };
    // Taken by value because the path is filled in on the copy; the table itself is const. The
    // assignment happens within the loop, after the entry that creates the group has run. A name
    // of "g1" would give /api/account/@me/notification/g1/group.
    for (Case c : cases) {
        if (c.path.isEmpty()) {
            c.path = "/api/account/@me/notification/" + notificationGroup + "/group";
        }
        Run(c);
    }

    // A member's own memberships, for a model by name.
    SignInAs("reader.rob");
    AccountUserInfo rob;
    // Just the id is set. It appears in the path as 502, where the calls for the signed-in user
    // have @me.
    rob.SetUserId(502);
    Run({"the memberships of a user for a model",
         Make<OpListUserGroupUsers>([rob](OpListUserGroupUsers& op, const AccessInfo& a) {
             op.Initialize(a, rob, QStringLiteral("Harbour"));
         }),
         "POST", "/api/account/@me/user/502/groupuser", R"({"ModelName": "Harbour"})", [](HttpOperation& op) {
             const QList<GroupUserInfo>& memberships = static_cast<OpListUserGroupUsers&>(op).GetGroupUsers();
             // The model name narrows the reply to the group holding that model, and the role is
             // the user's role in that group.
             ASSERT_EQ(memberships.size(), 1);
             EXPECT_EQ(memberships[0].GetGroupId(), 7);
             EXPECT_EQ(memberships[0].GetGroupUserRole(), "Reader");
         }});
}

// Each entry calls Initialize with bad arguments and expects a ServiceException from it. Execute
// is not called, so the refusal has to come from the argument checks themselves.
TEST_F(OperationFamilies, RefusedBeforeSending)
{
    const struct
    {
        const char* name;
        // Works on a temporary operation, which is enough because the exception is thrown while it
        // is being initialised.
        std::function<void()> call;
        int code;
        // Compared along with the code because the code alone is ambiguous: 0x101 is shared by
        // several entries with different messages, from missing account groups to missing
        // resources.
        QString message;
    } cases[] = {
        {"no groups to add", [this] { OpAddAccountGroups().Initialize(Access(), QList<AccountGroupInfo>()); },
         0x101, "No account groups are specified."},
        {"no models to create", [this] { OpCreateAccountModels().Initialize(Access(), QList<ModelInfo>()); },
         0x101, "No account models are specified."},
        {"group id 0", [this] { OpListGroupModels().Initialize(Access(), true, 0, QString()); }, 0x1003,
         "The account group ID is invalid."},
        {"no models to delete", [this] { OpDeleteGroupModels().Initialize(Access(), 7, QList<int>()); },
         0x101, "No group models are specified."},
        {"history ending before it starts",
         [this] {
             // The start is 1001 and the end 1000, so the range is reversed by a single second.
             OpGetModelHistory().Initialize(Access(), model(7, 11), QString(),
                                            QDateTime::fromSecsSinceEpoch(1001, Qt::UTC),
                                            QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
         },
         0x102, "End date must be after the start date."},
        {"history of model 0",
         [this] { OpGetModelHistory().Initialize(Access(), model(7, 0), QString(), {}, {}); }, 0xF03,
         "The account model ID is invalid."},
        {"a listed user of another group",
         [this] {
             GroupUserInfo other;
             // The record says group 8 while the call asks about group 7. Both ids are valid on
             // their own; the mismatch is what gets refused.
             other.SetGroupId(8);
             other.SetUserId(502);
             OpListGroupUsers().Initialize(Access(), group(7, "Planning"), {other});
         },
         0x1003, "The account group ID is invalid."},
        {"no group users to delete",
         [this] { OpDeleteGroupUsers().Initialize(Access(), QList<GroupUserInfo>()); }, 0x101,
         "No group users are specified."},
        {"proposals of a model in group 0",
         [this] { OpListModelProposals().Initialize(Access(), model(0, 11)); }, 0x101,
         "No group models are specified."},
        {"no proposals to delete",
         [this] { OpDeleteModelProposals().Initialize(Access(), model(0, 0), QList<ModelProposalInfo>()); },
         0x101, "No model proposals are specified."},
        {"no resources to add",
         [this] { OpAddModelResources().Initialize(Access(), QList<ModelResourceInfo>()); }, 0x101,
         "No model resources are specified."},
        {"memberships of user 0",
         [this] { OpListUserGroupUsers().Initialize(Access(), AccountUserInfo(), QString()); }, 0x1103,
         "The user ID is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached when Initialize returns normally. The failure is not fatal, so the remaining
            // entries are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const ServiceException& e) {
            // Where several arguments are bad, the expected code also fixes which check comes
            // first. Deleting no proposals from model(0, 0) must be reported as missing proposals,
            // not as an invalid model.
            EXPECT_EQ(e.GetErrorCode(), c.code);
            EXPECT_EQ(QString::fromStdWString(e.message()), c.message);
        }
    }
    // Checked once for the whole table. The log is not cleared in this test, so the fixture's
    // set-up must leave it empty too.
    EXPECT_TRUE(Server().RequestLog().isEmpty());
}

// Makes the same call as two users who differ in their role in group 7. The first half shows how a
// refusal by the service reaches the caller, the second that the call succeeds for a publisher.
TEST_F(OperationFamilies, AReaderIsRefusedAPublishersCall)
{
    SignInAs("reader.rob");
    OpAddGroupModels add;
    add.Initialize(Access(), 7, {model(7, 0, QStringLiteral("Rob's model"))});
    // The arguments are valid, so Initialize does not throw. The refusal comes from the service
    // and is reported by the return value of Execute, not by an exception.
    EXPECT_FALSE(add.Execute());
    // The server refuses with 403; the frame reports a service error with the service's code.
    EXPECT_EQ(LastRequest().value("Status").toInt(), 403);
    // This is the service's own error code and not the HTTP status, which is checked separately
    // above.
    EXPECT_EQ(add.GetErrorCode(), 0x602);
    EXPECT_TRUE(add.GetErrorMessage().contains("Publisher")) << add.GetErrorMessage().toStdString();
    // A refused call must not leave the requested model in the result as though it had been
    // created.
    EXPECT_TRUE(add.GetModels().isEmpty());

    SignInAs("publisher.pia");
    OpAddGroupModels again;
    // Access() is called again after the change of user, and a new operation is used, so nothing
    // from the refused attempt is carried over.
    again.Initialize(Access(), 7, {model(7, 0, QStringLiteral("Pia's model"))});
    ASSERT_TRUE(again.Execute()) << again.GetErrorMessage().toStdString();
    ASSERT_EQ(again.GetModels().size(), 1);
    // The model was sent with id 0; a positive id shows that the record comes from the service's
    // reply and is not the one passed in.
    EXPECT_GT(again.GetModels()[0].GetModelId(), 0);
}

} // namespace
