#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelResourceInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include "support/SignedIn.h"

#include <gtest/gtest.h>

namespace {

using kvo::AccessInfo;

AccessInfo access(const QString& host, const QString& account, int groupId)
{
    AccessInfo a(QStringLiteral("Acme"), host, account);
    a.SetGroupId(groupId);
    return a;
}

TEST(AccessInfo, ValidityNeedsASignedInUser)
{
    const struct
    {
        const char* name;
        bool signedIn;
        AccessInfo access;
        bool valid, accountValid, groupValid;
    } cases[] = {
        {"default record", true, AccessInfo(), false, false, false},
        {"host, nobody signed in", false, access("nimbra.example", "a1", 3), false, false, false},
        {"host only", true, access("nimbra.example", "", 0), true, false, false},
        {"account, group 0", true, access("nimbra.example", "a1", 0), true, true, false},
        {"account, group 1", true, access("nimbra.example", "a1", 1), true, true, true},
        {"account, group -1", true, access("nimbra.example", "a1", -1), true, true, false},
        {"host with port", true, access("127.0.0.1:8443", "a1", 2), true, true, true},
        {"host with a path", true, access("nimbra.example/x", "a1", 2), false, false, false},
        {"host with a user part", true, access("evil@nimbra.example", "a1", 2), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ymrtest::SignedIn session(c.signedIn);
        EXPECT_EQ(c.access.IsValid(), c.valid);
        EXPECT_EQ(c.access.IsAccountValid(), c.accountValid);
        EXPECT_EQ(c.access.IsGroupValid(), c.groupValid);
    }
}

TEST(AccessInfo, UrlPutsEncodedCredentialsBeforeTheServiceHost)
{
    {
        ymrtest::SignedIn session;
        const AccessInfo a = access("nimbra.example", "a1", 0);
        EXPECT_EQ(a.GetUrl(false).toString(), QStringLiteral("https://nimbra.example"));
        EXPECT_EQ(a.GetUrl(true).toString(QUrl::FullyEncoded),
                  QStringLiteral("https://gituser:gitpass@nimbra.example"));
        EXPECT_EQ(access("127.0.0.1:8443", "", 0).GetUrl(false).port(), 8443);
    }
    // No character of a token can move the request to another host.
    const QString hostile[] = {QStringLiteral("x@evil.example"), QStringLiteral("a/b?c#d"),
                               QStringLiteral("p:q@evil.example:443/"), QStringLiteral("%40evil.example"),
                               QStringLiteral("\\evil.example")};
    for (const QString& token : hostile) {
        SCOPED_TRACE(token.toStdString());
        ymrtest::SignedIn session(true, token, token);
        const QUrl url = access("nimbra.example", "a1", 0).GetUrl(true);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.host(), QStringLiteral("nimbra.example"));
        EXPECT_EQ(url.userName(), token);
        EXPECT_EQ(url.password(), token);
        EXPECT_TRUE(url.path().isEmpty());
    }
}

TEST(AccessInfo, ComparesAllFieldsAndOrdersByNameIgnoringCase)
{
    AccessInfo a(QStringLiteral("acme"), QStringLiteral("h"), QStringLiteral("1"));
    AccessInfo b(QStringLiteral("ACME"), QStringLiteral("h"), QStringLiteral("1"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.SetAccountName(QStringLiteral("acme"));
    EXPECT_EQ(a, b);
    b.SetGroupName(QStringLiteral("g"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(AccessInfo(QStringLiteral("alpha"), "", "") < AccessInfo(QStringLiteral("Beta"), "", ""));
}

TEST(AccessInfo, JsonForms)
{
    AccessInfo a(QStringLiteral("Acme \"West\""), QStringLiteral("nimbra.example"), QStringLiteral("a1"));
    a.SetGroupId(7);
    a.SetGroupName(QStringLiteral("Roads"));
    EXPECT_EQ(a.ToJson(), QStringLiteral("{\"ServiceHost\": \"nimbra.example\",\"AccountId\": \"a1\","
                                         "\"AccountName\": \"Acme \\\"West\\\"\",\"GroupId\": 7,"
                                         "\"GroupName\": \"Roads\"}"));
    AccessInfo back;
    back.FromJson(a.ToJson());
    EXPECT_EQ(back, a);

    const struct
    {
        const char* text;
        int groupId;
    } groupIds[] = {{"{\"GroupId\": \"7\"}", 7}, {"{\"GroupId\": 7}", 7}, {"{\"GroupId\": 7.5}", 0}};
    for (const auto& c : groupIds) {
        SCOPED_TRACE(c.text);
        AccessInfo r = a;
        r.FromJson(QString::fromUtf8(c.text));
        EXPECT_EQ(r.GetGroupId(), c.groupId);
        EXPECT_TRUE(r.GetAccountName().isEmpty());
    }

    AccessInfo fromArray = a;
    fromArray.FromJson(QStringLiteral("[1,2]"));
    EXPECT_EQ(fromArray, AccessInfo());

    AccessInfo unchanged = a;
    try {
        unchanged.FromJson(QStringLiteral(""));
        FAIL() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x701);
        EXPECT_EQ(e.message(), L"Failed to parse access information.");
    }
    EXPECT_EQ(unchanged, a);
}

TEST(ResourceInfo, FromDictOverwritesEveryBaseField)
{
    kvo::ModelResourceInfo r(1, QStringLiteral("n"), QDateTime(), QDateTime::currentDateTime(),
                             QDateTime::currentDateTime(), QStringLiteral("old user"));
    r.FromDict({{"CreationDate", QStringLiteral("2012-10-08T12:30:00")}});
    EXPECT_EQ(r.GetCreationDate(), QDateTime(QDate(2012, 10, 8), QTime(12, 30), Qt::UTC));
    EXPECT_EQ(r.GetCreationDate().timeSpec(), Qt::UTC);
    EXPECT_TRUE(r.GetModificationDate().isNull());
    EXPECT_TRUE(r.GetModificationUser().isEmpty());
}

} // namespace
