/*
 * Exercises the user preferences and three smaller records: which group takes effect, what
 * survives a round trip through JSON, and what a copy carries over. The effective group depends on
 * process-wide state, namely the sign-in session and the current-access hook, so that test sets
 * both for each case before it asks. The remaining tests work on local objects only.
 */
#include "service_plugin/Common/ClientInfo.h"
#include "service_plugin/Common/GroupScenarioInfo.h"
#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include "support/SignedIn.h"

#include <gtest/gtest.h>

namespace {

using kvo::AccessInfo;
using kvo::UserPreferenceInfo;

// Builds a group access in one expression for the case table; the group id is set afterwards
// because the constructor call used here takes only name, host and account.
AccessInfo group(const char* name, const char* host, const char* account, int groupId)
{
    AccessInfo a(QString::fromUtf8(name), QString::fromUtf8(host), QString::fromUtf8(account));
    a.SetGroupId(groupId);
    return a;
}

TEST(UserPreferenceInfo, Defaults)
{
    const UserPreferenceInfo p;
    EXPECT_EQ(p.GetVersion(), QStringLiteral("2.0.0"));
    EXPECT_TRUE(p.IsUsingLastUsedGroup());
    UserPreferenceInfo other;
    other.SetCreationDate(QDateTime::currentDateTime());
    // The creation date is ignored by equality, whereas the invitation message counts.
    EXPECT_EQ(p, other);
    other.SetPersonalizedInvitationMessage(QStringLiteral("hi"));
    EXPECT_NE(p, other);
}

TEST(UserPreferenceInfo, EffectiveGroup)
{
    const AccessInfo current = group("current", "nimbra.example", "a9", 9);
    kvo::ServiceHooks::SetCurrentAccess([current] { return current; });
    // The default group wins when it has a host and a group id, as with id 3. With id 0 it is
    // passed over for the last used group, which is accepted even with id 0. An empty host rules
    // out both, and with nobody signed in even a usable default gives way to the current access.
    const struct
    {
        const char* name;
        bool signedIn;
        AccessInfo defaultGroup, lastUsed;
        AccessInfo expected;
    } cases[] = {
        {"usable default", true, group("d", "h", "a1", 3), group("l", "h", "a1", 0),
         group("d", "h", "a1", 3)},
        {"default without group", true, group("d", "h", "a1", 0), group("l", "h", "a1", 0),
         group("l", "h", "a1", 0)},
        {"neither valid", true, group("d", "", "a1", 3), group("l", "", "a1", 2), current},
        {"nobody signed in", false, group("d", "h", "a1", 3), group("l", "h", "a1", 2), current},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ymrtest::SignedIn session(c.signedIn);
        // The hook is set again once the session object exists, so the fallback is this test's
        // access whatever the construction of the session did to it.
        kvo::ServiceHooks::SetCurrentAccess([current] { return current; });
        EXPECT_EQ(UserPreferenceInfo(c.defaultGroup, c.lastUsed).GetEffectiveGroup(), c.expected);
    }
}

TEST(UserPreferenceInfo, JsonForms)
{
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows;
    // the "e" would otherwise become part of it.
    const QString message = QString::fromUtf8("Hallo Gr\xC3\xBC\xC3\x9F"
                                              "e & 100% \"ok\"?#");
    UserPreferenceInfo p(group("D", "h", "a1", 3), AccessInfo(), "2.0.0", message);
    const QString json = p.ToJson();
    // The message is percent-encoded from its UTF-8 bytes, so "ü" becomes %C3%BC and the quotes
    // become %22, which leaves nothing in it for JSON to escape. An empty group is written with
    // all its members, not omitted.
    EXPECT_EQ(json, QStringLiteral("{\"Version\": \"2.0.0\",\"PersonalizedInvitationMessage\": "
                                   "\"Hallo%20Gr%C3%BC%C3%9Fe%20%26%20100%25%20%22ok%22%3F%23\","
                                   "\"DefaultGroup\": {\"ServiceHost\": \"h\",\"AccountId\": \"a1\","
                                   "\"AccountName\": \"D\",\"GroupId\": 3,\"GroupName\": \"\"},"
                                   "\"LastUsedGroup\": {\"ServiceHost\": \"\",\"AccountId\": \"\","
                                   "\"AccountName\": \"\",\"GroupId\": 0,\"GroupName\": \"\"}}"));
    UserPreferenceInfo back;
    back.FromJson(json);
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.GetPersonalizedInvitationMessage(), message);

    // The object still holds group "D" from the first read. Because this text has no DefaultGroup,
    // the group must come back empty: a read resets absent members and does not merge into the old
    // values.
    back.FromJson(QStringLiteral("{\"PersonalizedInvitationMessage\": \"a%20b\"}"));
    EXPECT_EQ(back.GetVersion(), QStringLiteral("2.0.0"));
    EXPECT_EQ(back.GetPersonalizedInvitationMessage(), QStringLiteral("a b"));
    EXPECT_EQ(back.GetDefaultGroup(), AccessInfo());

    try {
        back.FromJson(QStringLiteral("{\"Version\": "));
        FAIL() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x701);
        EXPECT_EQ(e.message(), L"Failed to parse user preference information.");
    }
    // The message of the previous successful read is still there, so a parse error does not leave
    // the preferences half overwritten.
    EXPECT_EQ(back.GetPersonalizedInvitationMessage(), QStringLiteral("a b"));
}

TEST(GroupScenarioInfo, CopyKeepsBox)
{
    kvo::GroupScenarioInfo s;
    EXPECT_TRUE(s.GetBBox().isEmpty());
    kvo::GroupScenarioInfo::Box box;
    // Two different corners give a box with some extent, so a copy that lost it would compare as
    // the empty default box.
    box.add({{1.0, 2.0}});
    box.add({{3.0, 4.0}});
    s.SetBBox(box);
    const kvo::GroupScenarioInfo copy(s);
    EXPECT_EQ(copy.GetBBox(), box);
    // Assignment is checked apart from copy construction because C++ treats them as separate
    // operations, and either one alone could miss the box.
    kvo::GroupScenarioInfo assigned;
    assigned = s;
    EXPECT_EQ(assigned.GetBBox(), box);
}

TEST(HelixidInfo, CopiesAreIndependent)
{
    kvo::HelixidInfo a;
    EXPECT_TRUE(a.GetUserEmail().isEmpty() && a.GetUserId().isEmpty() && a.GetLoginUserName().isEmpty() &&
                a.GetFirstName().isEmpty() && a.GetLastName().isEmpty());
    a.SetUserEmail("ann@example.com");
    a.SetUserId("U1");
    a.SetLoginUserName("ann");
    a.SetFirstName("Ann");
    a.SetLastName("Lee");
    kvo::HelixidInfo b(a);
    EXPECT_EQ(b.GetLastName(), QStringLiteral("Lee"));
    // Changing the copy must not show through in the original, which keeps "U1".
    b.SetUserId("U2");
    EXPECT_EQ(a.GetUserId(), QStringLiteral("U1"));
}

TEST(ClientInfo, JsonHasAllNineMembersInOrder)
{
    kvo::ClientInfo info;
    QString text;
    kvo::JsonUtil::ToJson(info, text);
    // Unset members are still written, as empty strings, and the exact text fixes their order.
    EXPECT_EQ(text,
              QStringLiteral("{\"Locale\":\"\",\"TokenKey\":\"\",\"TokenSecret\":\"\",\"AccountId\":\"\","
                             "\"UserEmail\":\"\",\"HelixidId\":\"\",\"QuorvaneId\":\"\",\"OpName\":\"\","
                             "\"OpVersion\":\"\"}"));
    info.SetLocale("de_DE");
    // The quote inside the value must come out as \" in the JSON, or it would end the string
    // early.
    info.SetTokenKey("k\"1");
    info.SetOpName("listgroupmodels");
    info.SetOpVersion("2.0.0");
    // This overload writes to a wide stream and must produce the same form as the one that fills a
    // QString.
    std::wostringstream out;
    kvo::JsonUtil::ToJson(info, out);
    EXPECT_EQ(out.str(),
              L"{\"Locale\":\"de_DE\",\"TokenKey\":\"k\\\"1\",\"TokenSecret\":\"\",\"AccountId\":\"\","
              L"\"UserEmail\":\"\",\"HelixidId\":\"\",\"QuorvaneId\":\"\","
              L"\"OpName\":\"listgroupmodels\",\"OpVersion\":\"2.0.0\"}");
}

} // namespace
