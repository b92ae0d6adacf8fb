/*
 * Checks the turning of JSON replies into lists of records and of records into request bodies. The
 * reader tests parse a text and look at the getters; the writer tests compare whole strings, so
 * member order and spacing count. Record readers forgive a wrong shape but not broken text: an odd
 * element gives a default record or is dropped, a document of the wrong kind gives an empty list,
 * and text that does not parse throws. Lists are often reused between parses, to show whether a
 * reader replaces, empties or extends what it is given.
 */
#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/EmailInfo.h"
#include "service_plugin/Common/GroupScenarioInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Common/ModelHistoryInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Common/ModelProposalInfo.h"
#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/JsonTree.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kvo::JsonUtil;

// Joins the names in list order, so that one comparison covers both the number of models and their
// order.
QString names(const QList<kvo::ModelInfo>& models)
{
    QStringList out;
    for (const auto& m : models) {
        out << m.GetModelName();
    }
    return out.join(',');
}

TEST(JsonUtilReaders, Models)
{
    QList<kvo::ModelInfo> models;
    // The id is given as text and the disk usage is beyond 32 bits; both must arrive as numbers.
    JsonUtil::FromJson(QStringLiteral(R"([{"GroupId": 3, "ModelId": "12", "ModelName": "beta",
        "ModelDiskUsage": 6000000000, "ModificationDate": "2012-10-08T12:30:00",
        "Proposals": [["p1", "a"], ["p2", "b"], ["p1", "c"], ["short"], 5]},
        {"ModelName": "Alpha"}, {"ModelName": "gamma"}])"),
                       models, false);
    ASSERT_EQ(models.size(), 3);
    // With false as the last argument the models keep the order of the reply.
    EXPECT_EQ(names(models), QStringLiteral("beta,Alpha,gamma"));
    const kvo::ModelInfo& m = models[0];
    EXPECT_EQ(m.GetModelId(), 12);
    EXPECT_EQ(m.GetModelDiskUsage(), 6000000000LL);
    EXPECT_EQ(m.GetModificationDate(), QDateTime(QDate(2012, 10, 8), QTime(12, 30), Qt::UTC));
    // Proposals become a map from the first item of each pair to the second. "p1" occurs twice and
    // the later "c" wins; the one-item list and the bare 5 are left out.
    EXPECT_EQ(m.GetProposals(), (QMap<QString, QString>{{"p1", "c"}, {"p2", "b"}}));

    // With true the models come sorted by name in descending order. The old content is replaced:
    // there are three names afterwards, not six.
    JsonUtil::FromJson(QStringLiteral(R"([{"ModelName": "beta"}, {"ModelName": "Alpha"},
        {"ModelName": "gamma"}])"),
                       models, true);
    EXPECT_EQ(names(models), QStringLiteral("gamma,beta,Alpha"));

    JsonUtil::FromJson(QStringLiteral("[]"), models, true);
    EXPECT_TRUE(models.isEmpty());
}

// Every member of a model record, for comparing whole records.
QString describe(const QList<kvo::ModelInfo>& models)
{
    // A member added to ModelInfo must be added here too, or the comparison of the two readers
    // below will not notice a difference in it.
    QStringList out;
    for (const kvo::ModelInfo& m : models) {
        QStringList proposals;
        // begin and end come from separate calls, so GetProposals has to return a reference to the
        // record's own map; iterators of two copies could not be compared.
        for (auto it = m.GetProposals().begin(); it != m.GetProposals().end(); ++it) {
            proposals << it.key() + '=' + it.value();
        }
        // A UTC date is printed with a trailing Z, so a wrong time zone shows up as well as a
        // wrong time.
        out << QStringList{QString::number(m.GetGroupId()),
                           m.GetGroupName(),
                           QString::number(m.GetModelId()),
                           m.GetModelName(),
                           m.GetModelDescription(),
                           QString::number(m.GetAccountDiskLimit()),
                           QString::number(m.GetAccountDiskUsage()),
                           QString::number(m.GetModelDiskUsage()),
                           m.GetModelUrlPath(),
                           m.GetRasterUrlRoot(),
                           m.GetRasterUrlPath(),
                           m.GetCreationDate().toString(Qt::ISODateWithMs),
                           m.GetModificationDate().toString(Qt::ISODateWithMs),
                           m.GetModificationUser(),
                           proposals.join(',')}
                   .join('|');
    }
    return out.join('\n');
}

// The model reader takes members straight from the reply's tree; it gives what the variant
// conversions give for the same text, odd shapes included.
TEST(JsonUtilReaders, ModelsFromTheTreeAsFromVariants)
{
    // No expected values are spelled out; the rule is only that both ways agree. The texts cover
    // numbers, booleans, null, lists and objects where text is expected, a repeated key, proposals
    // given as an object or as a string, elements that are no objects, and documents that are no
    // list.
    const char* texts[] = {
        R"([{"GroupId": "7", "GroupName": 5, "ModelId": true, "ModelName": ["x"], "ModelDescription": {"a": 1},
            "AccountDiskLimit": "1e3", "AccountDiskUsage": -4, "ModelDiskUsage": null,
            "ModelUrlPath": "/git/a", "RasterUrlRoot": false, "RasterUrlPath": 3.5,
            "CreationDate": "2012-10-08T12:30:00", "ModificationDate": 17, "ModificationUser": "u",
            "Proposals": [["p", "a"], ["p", "b", "c"], [["n"], {"t": 1}], ["short"], "x", [true, null]]}])",
        R"([{"ModelName": "a", "ModelName": "b", "Proposals": {"p": ["a", "b"]}}, 5, "s", null, [1, 2]])",
        R"([{"Proposals": "[[\"a\", \"b\"]]"}, {"Proposals": [[]]}, {}])",
        R"({"ModelName": "not a list"})",
        R"("text")",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        QList<kvo::ModelInfo> fromTree;
        // Both ways are asked to sort, and the records are compared in list order, so models with
        // equal names must also end up in the same order.
        JsonUtil::FromJson(QString::fromUtf8(text), fromTree, true);
        QList<kvo::ModelInfo> fromVariants;
        // toList gives an empty list for a document that is an object or a plain text, so the last
        // two cases need no handling of their own.
        JsonUtil::FromDict(kvo::JsonReader::Parse(QString::fromUtf8(text)).toList(), fromVariants, true);
        EXPECT_EQ(describe(fromTree), describe(fromVariants));
    }
    // The groups-and-models reply takes its models the same way.
    QList<kvo::AccountGroupInfo> groups;
    QList<kvo::ModelInfo> models;
    // This overload takes a parsed tree, and one object fills both lists.
    JsonUtil::FromJson(kvo::JsonTree::Parse(QStringLiteral(R"({"Groups": [{"GroupName": "g"}],
        "Models": [{"ModelName": "m", "Proposals": [["p", "t"]]}]})")),
                       groups, models);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(models.size(), 1);
    EXPECT_EQ(models[0].GetProposals(), (QMap<QString, QString>{{"p", "t"}}));
}

TEST(JsonUtilReaders, ShapesAndFailures)
{
    QList<kvo::AccountUserInfo> users;
    // Numbers are no objects, but each still yields a record with id 0, an empty e-mail and an
    // invalid date. The list is thus as long as the reply, and callers have to expect such blank
    // records.
    JsonUtil::FromJson(QStringLiteral("[1, 2]"), users);
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[1].GetUserId(), 0);
    EXPECT_TRUE(users[1].GetUserEmail().isEmpty());
    EXPECT_FALSE(users[1].GetCreationDate().isValid());

    JsonUtil::FromJson(QStringLiteral("{\"UserId\": 1}"), users);
    EXPECT_TRUE(users.isEmpty());

    // Puts one user in the list, so the loop below can see whether a failed parse touches it.
    users.append(kvo::AccountUserInfo(5, "h", "e", 0));
    const struct
    {
        const char* text;
        // The message names the kind of record being read, while the error code is the same for
        // both texts.
        std::wstring message;
    } failures[] = {{"{", L"Failed to parse account user information list."},
                    {"", L"Failed to parse account user information list."}};
    for (const auto& c : failures) {
        SCOPED_TRACE(c.text);
        try {
            // fromUtf8 turns "" into an empty string that is not null, so the second case is a
            // parse failure, unlike the null string after the loop.
            JsonUtil::FromJson(QString::fromUtf8(c.text), users);
            // FAIL ends the test at once, so a missing exception cannot go on to the check of the
            // list.
            FAIL() << "no exception";
        } catch (const kvo::ServiceException& e) {
            EXPECT_EQ(e.GetErrorCode(), 0x701);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(users.size(), 1);
    }
    JsonUtil::FromJson(QString(), users); // a null text is no reply at all
    EXPECT_TRUE(users.isEmpty());
}

TEST(JsonUtilReaders, AccountsKeepTheirDateZoneOthersAreUtc)
{
    // Three readers take the same reply, each picking out the members it knows and ignoring the
    // others.
    const QString reply = QStringLiteral(R"([{"AccountId": "a1", "UserId": 4, "AccountDiskLimit": 10,
        "CreationDate": "2012-10-08T12:30:00", "GroupId": 2, "UserEmail": "ann@example.com",
        "GroupUserRole": "Author", "GroupName": "Roads", "AdminFlag": "1"}])");
    QList<kvo::AccountInfo> accounts;
    JsonUtil::FromJson(reply, accounts);
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].GetUserId(), 4);
    EXPECT_EQ(accounts[0].GetAccountDiskLimit(), 10);
    // The text carries no zone. Accounts take 12:30 as local time, users and group members as UTC,
    // so away from UTC the same text means different moments, and the dates of the two kinds
    // should not be compared directly.
    EXPECT_EQ(accounts[0].GetCreationDate().timeSpec(), Qt::LocalTime);

    QList<kvo::AccountUserInfo> users;
    JsonUtil::FromJson(reply, users);
    EXPECT_EQ(users[0].GetCreationDate().timeSpec(), Qt::UTC);
    // The flag arrives as the text "1" and is read as a number.
    EXPECT_EQ(users[0].GetAdminFlag(), 1);

    QList<kvo::GroupUserInfo> members;
    JsonUtil::FromJson(reply, members);
    EXPECT_EQ(members[0].GetCreationDate().timeSpec(), Qt::UTC);
    EXPECT_EQ(members[0].GetGroupUserRole(), QStringLiteral("Author"));
    EXPECT_EQ(members[0].GetGroupName(), QStringLiteral("Roads"));
}

TEST(JsonUtilReaders, HistoryDropsRepeatedEntriesNotOneAuthorsCommitsAndDecodesNames)
{
    QList<kvo::ModelHistoryInfo> history;
    // A row holds a date, a description and an author pair of id and name. Of the seven rows four
    // remain: "odd" goes because its author has no name, "too short" because it lacks members, and
    // the last because it repeats the row before it. The first two rows share a name but are
    // different commits, so both stay.
    JsonUtil::FromJson(QStringLiteral(R"([
        ["2012-10-08 12:30:00", "first", ["7", "J%C3%BCrgen%20M"]],
        ["2012-10-08 12:31:00", "second", ["8", "J%C3%BCrgen%20M"]],
        ["2012-10-08 12:32:00", "odd", ["9"]],
        ["2012-10-08 12:33:00", "third%20one", [9, "Ann"]],
        ["too short"],
        ["2012-10-08 12:34:00", "fourth", ["10", "J"]],
        ["2012-10-08 12:34:00", "fourth", ["10", "J"]]])"),
                       history);
    QStringList descriptions;
    for (const kvo::ModelHistoryInfo& entry : history) {
        descriptions << entry.GetDescription();
    }
    // Descriptions are percent-decoded just as names are: "third%20one" becomes "third one".
    EXPECT_EQ(descriptions, QStringList({"first", "second", "third one", "fourth"}));
    // The bytes C3 BC are the UTF-8 form of one letter, so decoding must join the two escapes
    // rather than give two characters.
    EXPECT_EQ(history[0].GetAuthor(), QString::fromUtf8("J\xC3\xBCrgen M"));
    EXPECT_EQ(history[1].GetAuthor(), history[0].GetAuthor());
    // Converting to UTC first compares the moment itself, whatever zone the record keeps its date
    // in.
    EXPECT_EQ(history[0].GetModificationDate().toUTC(),
              QDateTime(QDate(2012, 10, 8), QTime(12, 30), Qt::UTC));
}

TEST(JsonUtilReaders, ProposalsScenariosGroupsAndTexts)
{
    QList<kvo::ModelProposalInfo> proposals;
    JsonUtil::FromJson(QStringLiteral(R"([{"ProposalName": "north", "Sha1": "abc",
        "ModificationDate": "2012-10-08 12:30:00"}])"),
                       proposals);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0].GetSha1(), QStringLiteral("abc"));
    EXPECT_EQ(proposals[0].GetModificationDate().toUTC(),
              QDateTime(QDate(2012, 10, 8), QTime(12, 30), Qt::UTC));

    QList<kvo::GroupScenarioInfo> scenarios;
    // Each element wraps its data in a Scenario object, and some values lie deeper still: the box
    // in RegionGeometry and the modification date in Revision.
    JsonUtil::FromJson(QStringLiteral(R"([
        {"Scenario": {"Name": "S1", "Public": true, "Size": "5", "DiskUsage": 5000000000,
         "RegionGeometry": {"BBox": [1, 2.5, 3, 4]}, "CreationDate": "2012-10-08 12:30:00",
         "Revision": {"ModificationDate": "2012-10-09 08:00:00"}, "ModificationAuthor": "ann"}},
        {"Scenario": {"Name": "S2", "RegionGeometry": {"BBox": [1, 2, 3]}}}])"),
                       scenarios);
    ASSERT_EQ(scenarios.size(), 2);
    const auto& s = scenarios[0];
    EXPECT_TRUE(s.GetPublic());
    EXPECT_EQ(s.GetSize(), 5);
    EXPECT_EQ(s.GetDiskUsage(), 5000000000LL);
    // The four numbers are the two minimum values followed by the two maximum values: 1 and 2.5,
    // then 3 and 4.
    EXPECT_EQ(s.GetBBox().min[1], 2.5);
    EXPECT_EQ(s.GetBBox().max[0], 3.0);
    EXPECT_EQ(s.GetModificationDate().toUTC(), QDateTime(QDate(2012, 10, 9), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(s.GetModificationAuthor(), QStringLiteral("ann"));
    // Author and user are separate members, and the author's name does not fill in for a missing
    // user.
    EXPECT_TRUE(s.GetModificationUser().isEmpty());
    // A box with three numbers is not used in part; it stays empty.
    EXPECT_TRUE(scenarios[1].GetBBox().isEmpty());

    // Starts with one group, to show that a reply without Groups empties that list instead of
    // leaving old entries in it.
    QList<kvo::AccountGroupInfo> groups{kvo::AccountGroupInfo(1)};
    QList<kvo::ModelInfo> models;
    JsonUtil::FromJson(QStringLiteral(R"({"Models": [{"ModelName": "m"}]})"), groups, models);
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_EQ(names(models), QStringLiteral("m"));

    // Unlike the record readers, this one appends: "a" stays in front, and the number 3 is added
    // as text.
    QStringList texts{"a"};
    JsonUtil::FromJson(QStringLiteral(R"(["b", 3])"), texts);
    EXPECT_EQ(texts, (QStringList{"a", "b", "3"}));
}

TEST(JsonUtilWriters, DocumentBodies)
{
    kvo::ModelInfo model(3, 12, "Town \"A\"", "d\\x", "Roads", 6000000000LL);
    // Sets a member that the body must leave out; the group name "Roads" is not written either.
    model.SetModelUrlPath("/not/written");
    QString text;
    const struct
    {
        const char* name;
        std::function<void(QString&)> write;
        QString expected;
    } cases[] = {
        {"model", [&](QString& t) { JsonUtil::ToJson(model, t); },
         R"({"ModelId":12,"ModelName":"Town \"A\"","ModelDescription":"d\\x",)"
         R"("ModelDiskUsage":6000000000,"GroupId":3})"},
        {"empty model list", [&](QString& t) { JsonUtil::ToJson(QList<kvo::ModelInfo>(), t); }, "[]"},
        {"account users",
         [&](QString& t) {
             // The flag is written as 0 or 1 only, so the 5 of the second user becomes 1.
             JsonUtil::ToJson(QList<kvo::AccountUserInfo>{{1, "h1", "a@x", 0}, {2, "h2", "b@x", 5}}, t);
         },
         R"([{"UserId":1,"UserEmail":"a@x","HelixidId":"h1","AdminFlag":0},)"
         R"({"UserId":2,"UserEmail":"b@x","HelixidId":"h2","AdminFlag":1}])"},
        {"group user without status",
         [&](QString& t) {
             // An empty status also holds back the invitation and its address, although both are
             // set here; the next case shows all three once there is a status.
             JsonUtil::ToJson(QList<kvo::GroupUserInfo>{{4, 5, "Author", "", "inv", "url", "a@x"}}, false, t);
         },
         R"([{"GroupId":4,"UserId":5,"GroupUserRole":"Author","UserEmail":"a@x"}])"},
        {"group user with status",
         [&](QString& t) {
             JsonUtil::ToJson(QList<kvo::GroupUserInfo>{{4, 5, "Author", "Pending", "inv", "url", "a@x"}},
                              false, t);
         },
         R"([{"GroupId":4,"UserId":5,"GroupUserRole":"Author","GroupStatus":"Pending",)"
         R"("GroupInvitation":"inv","FernwaveInvitationUrl":"url","UserEmail":"a@x"}])"},
        {"group user ids",
         [&](QString& t) {
             // With true only the two ids are written, even for the first user, who has a role and
             // a status.
             JsonUtil::ToJson(QList<kvo::GroupUserInfo>{{4, 5, "Author", "Pending"}, {4, 6}}, true, t);
         },
         R"([{"GroupId":4,"UserId":5},{"GroupId":4,"UserId":6}])"},
        {"history query",
         [&](QString& t) {
             // Dates are written with a space between day and time and without a zone, and an
             // invalid date becomes an empty string instead of being left out.
             JsonUtil::ToJson("master", QDateTime(QDate(2012, 10, 1), QTime(0, 0), Qt::UTC), QDateTime(), t);
         },
         R"({"ProposalName":"master","StartDate":"2012-10-01 00:00:00","EndDate":""})"},
        {"proposals",
         [&](QString& t) {
             JsonUtil::ToJson(
                 QList<kvo::ModelProposalInfo>{
                     {"north", "abc", QDateTime(QDate(2012, 10, 8), QTime(12, 30), Qt::UTC)}},
                 t);
         },
         R"([{"ProposalName":"north","Sha1":"abc","ModificationDate":"2012-10-08 12:30:00"}])"},
        {"e-mail",
         [&](QString& t) {
             kvo::EmailInfo e;
             // Only two members are set, yet all six are written, the rest as empty strings. The
             // real line feed in the message comes out as a backslash and an n.
             e.SetSender("s");
             e.SetMessage("line\nbreak");
             JsonUtil::ToJson(e, t);
         },
         R"({"Sender":"s","Recipient":"","Subject":"","Message":"line\nbreak","AttachmentName":"",)"
         R"("AttachmentContent":""})"},
        {"notification",
         [&](QString& t) {
             // The literal is split before the "e" because a hex escape takes in every hex digit
             // that follows; joined, the last byte would be read as 9Fe.
             JsonUtil::ToJson(kvo::NotificationInfo(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                                      "e"),
                                                    7),
                              t);
         },
         QString::fromUtf8("{\"Message\":\"Gr\xC3\xBC\xC3\x9F"
                           "e\",\"GroupId\":7}")},
        {"string object", [&](QString& t) { t = JsonUtil::MakeJsonObject("k", "v\"", true); },
         R"({"k":"v\""})"},
        {"bool object", [&](QString& t) { t = JsonUtil::MakeJsonObject("k", true); }, R"({"k":true})"},
        {"int object", [&](QString& t) { t = JsonUtil::MakeJsonObject("k", 42); }, R"({"k":42})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is not cleared between cases, so a writer that appended instead of replacing
        // would fail from the second case on.
        c.write(text);
        EXPECT_EQ(text, c.expected);
    }

    // The stream writer must give the same form as the string writer. The expected text is built
    // from a list of one: dropping its first and last characters takes off the brackets, and the
    // bare object is then repeated with a comma between.
    std::wostringstream out;
    JsonUtil::ToJson(QList<kvo::ModelInfo>{model, model}, out);
    JsonUtil::ToJson(QList<kvo::ModelInfo>{model}, text);
    EXPECT_EQ(QString::fromStdWString(out.str()),
              QStringLiteral("[") + text.mid(1, text.size() - 2) + "," + text.mid(1, text.size() - 2) + "]");
}

TEST(JsonUtilWriters, HandBuiltBodies)
{
    QString text;
    JsonUtil::ToJson(QList<int>{3, 17}, text);
    EXPECT_EQ(text, QStringLiteral("[3,17]"));
    // The quote and the backslash each need a backslash of their own, so three characters become
    // five.
    JsonUtil::ToJson(QStringList{"a", "b\"\\"}, text);
    EXPECT_EQ(text, QStringLiteral(R"(["a","b\"\\"])"));
    // With false the value goes in as it stands, so the caller must pass finished JSON. With true,
    // as in the table above, it is quoted and escaped. This form also puts a space after the
    // colon, which the quoted form does not.
    EXPECT_EQ(JsonUtil::MakeJsonObject("Groups", "[1,2]", false), QStringLiteral(R"({"Groups": [1,2]})"));
    EXPECT_EQ(JsonUtil::MakeJsonObject("Names", QStringList{"x", "y"}),
              QStringLiteral(R"({"Names": ["x","y"]})"));

    std::wostringstream out;
    // Keys come in the sorted order of QMap, not in the order given, and line feeds in the values
    // are escaped.
    JsonUtil::ToJson(QMap<QString, QString>{{"<z>", "1"}, {"<a>", "2\n"}}, out);
    EXPECT_EQ(out.str(), LR"({"<a>": "2\n","<z>": "1"})");

    std::wostringstream members;
    // WriteKeyValue writes just the pair, without braces or commas, so the caller has to put the
    // separators between calls.
    JsonUtil::WriteKeyValue("b", false, members);
    members << L",";
    JsonUtil::WriteKeyValue("n", -4, members);
    members << L",";
    JsonUtil::WriteKeyValue("t", "q\"", true, members);
    members << L",";
    // As in MakeJsonObject, false writes the text unquoted, which is how a ready-made list gets
    // in; the call before it passes true and gets quotes and escapes.
    JsonUtil::WriteKeyValue("r", "[1]", false, members);
    EXPECT_EQ(members.str(), LR"("b": false,"n": -4,"t": "q\"","r": [1])");
}

} // namespace
