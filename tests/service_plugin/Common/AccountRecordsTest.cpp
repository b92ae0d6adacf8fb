/*
 * Checks the small records for groups, account users, group members and accounts: default status
 * and role, equality, order, and the JSON form of group lists. Each test builds its own records in
 * memory, so no test depends on another. In the list test one list goes through several parses in
 * turn, and each check relies on what the step before left in it.
 */
#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kvo::AccountGroupInfo;
using kvo::AccountUserInfo;
using kvo::GroupUserInfo;

TEST(AccountGroupInfo, StatusDefaultsAndAccess)
{
    EXPECT_EQ(AccountGroupInfo().GetGroupStatus(), QStringLiteral("Pending"));
    // Flag 2 shows that the rule is "not zero" rather than "equal to 1": 0 gives Pending and
    // Reader, while 1 and 2 both give Accepted and Admin.
    for (const auto& [flag, status] : {std::pair{0, "Pending"}, {1, "Accepted"}, {2, "Accepted"}}) {
        SCOPED_TRACE(flag);
        AccountGroupInfo group;
        group.SetAdminFlag(flag);
        EXPECT_EQ(group.GetDefaultGroupStatus(), QString::fromUtf8(status));
        AccountUserInfo user(1, "h", "e", flag);
        EXPECT_EQ(user.GetDefaultGroupStatus(), QString::fromUtf8(status));
        EXPECT_EQ(user.GetDefaultGroupUserRole(), flag ? QStringLiteral("Admin") : QStringLiteral("Reader"));
    }

    // Every argument differs, so two swapped in the constructor or in GetAccessInfo would show up
    // below.
    const AccountGroupInfo group(4, "Roads", "desc", "a1", "Acme", "nimbra.example");
    const kvo::AccessInfo access = group.GetAccessInfo();
    EXPECT_EQ(access.GetServiceHost(), QStringLiteral("nimbra.example"));
    EXPECT_EQ(access.GetAccountId(), QStringLiteral("a1"));
    EXPECT_EQ(access.GetAccountName(), QStringLiteral("Acme"));
    EXPECT_EQ(access.GetGroupId(), 4);
    EXPECT_EQ(access.GetGroupName(), QStringLiteral("Roads"));
}

TEST(AccountGroupInfo, EqualByIdSortedByNameIgnoringCase)
{
    // Equality goes by id and order by name, so two groups of which neither sorts first need not
    // be equal.
    EXPECT_EQ(AccountGroupInfo(3, "a"), AccountGroupInfo(3, "b"));
    // By character code "Beta" would come first, as capitals precede small letters; ignoring case
    // puts "alpha" first.
    QList<AccountGroupInfo> groups{AccountGroupInfo(1, "Beta"), AccountGroupInfo(2, "alpha")};
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups[0].GetGroupName(), QStringLiteral("alpha"));
}

TEST(AccountGroupInfo, ListJson)
{
    QList<AccountGroupInfo> groups;
    // The id arrives as text and is still read as a number, and 5000000000 does not fit 32 bits.
    // The trailing 7 is no object but still yields a record, so the size is 2.
    AccountGroupInfo::FromJson(
        QStringLiteral(
            "[{\"GroupId\": \"5\", \"GroupName\": \"Roads\", \"GroupDiskUsage\": 5000000000,"
            " \"ModelCount\": 9, \"AdminFlag\": 1, \"ModificationDate\": \"2012-10-08T12:30:00\"}, 7]"),
        groups);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].GetGroupId(), 5);
    EXPECT_EQ(groups[0].GetGroupDiskUsage(), 5000000000LL);
    EXPECT_EQ(groups[0].GetModelCount(), 0); // not read
    // A fresh group says Pending, yet a parsed one without a status is empty, even with AdminFlag
    // 1.
    EXPECT_TRUE(groups[0].GetGroupStatus().isEmpty());
    EXPECT_EQ(groups[0].GetModificationDate().timeSpec(), Qt::UTC);
    EXPECT_EQ(groups[1].GetGroupId(), 0);

    // Valid JSON that is not a list is no error: it empties the list.
    AccountGroupInfo::FromJson(QStringLiteral("{\"GroupId\": 1}"), groups);
    EXPECT_TRUE(groups.isEmpty());

    groups.append(AccountGroupInfo(9));
    // Broken text throws and leaves the list alone, so the group appended above survives.
    EXPECT_THROW(AccountGroupInfo::FromJson(QStringLiteral("[{"), groups), kvo::ServiceException);
    EXPECT_EQ(groups.size(), 1);

    QString text;
    AccountGroupInfo::ToJson({}, text);
    EXPECT_EQ(text, QStringLiteral("[]"));
    AccountGroupInfo::ToJson({AccountGroupInfo(1, "A \"x\"", "d"), AccountGroupInfo(2, "B")}, text);
    EXPECT_EQ(text,
              QStringLiteral("[{\"GroupId\":1,\"GroupName\":\"A \\\"x\\\"\",\"GroupDescription\":\"d\"},"
                             "{\"GroupId\":2,\"GroupName\":\"B\",\"GroupDescription\":\"\"}]"));
}

TEST(AccountUserInfo, Equality)
{
    // E-mails decide when both records have one, ignoring case. Otherwise the second field
    // decides, with case, and the ids count only when that is empty too. This is not transitive:
    // "h" without an e-mail equals "h" with a@x and "h" with b@x, which differ from each other.
    const struct
    {
        const char* name;
        AccountUserInfo a, b;
        bool equal;
    } cases[] = {
        {"e-mails differ in case", {1, "h1", "Ann@Example.com", 0}, {2, "h2", "ann@example.com", 0}, true},
        {"e-mails differ", {1, "h", "a@x", 0}, {1, "h", "b@x", 0}, false},
        {"one e-mail, same identity", {1, "h", "a@x", 0}, {2, "h", "", 0}, true},
        {"identities differ in case", {1, "H", "", 0}, {1, "h", "", 0}, false},
        {"nothing but ids, same", {7, "", "", 0}, {7, "", "", 1}, true},
        {"nothing but ids, different", {7, "", "", 0}, {8, "", "", 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(GroupUserInfo, EffectiveRole)
{
    // Role names must match exactly, so "publisher" and the unknown "Owner" fall back to Reader. A
    // set admin flag outranks the role.
    const struct
    {
        const char* role;
        int adminFlag;
        const char* effective;
    } cases[] = {{"Publisher", 0, "Publisher"}, {"Author", 0, "Author"}, {"Admin", 0, "Admin"},
                 {"Owner", 0, "Reader"},        {"", 0, "Reader"},       {"publisher", 0, "Reader"},
                 {"Reader", 1, "Admin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const GroupUserInfo user(1, 2, QString::fromUtf8(c.role), "", "", "", "", "", c.adminFlag);
        EXPECT_EQ(user.GetEffectiveGroupUserRole(), QString::fromUtf8(c.effective));
    }
}

TEST(AccountInfo, EqualityAndOrder)
{
    const kvo::AccountInfo a("Host", "ID1");
    EXPECT_EQ(a, kvo::AccountInfo("host", "id1"));
    EXPECT_FALSE(a == kvo::AccountInfo("host", "id2"));
    // The host is compared before the id: "a" with "2" precedes "b" with "1".
    EXPECT_TRUE(kvo::AccountInfo("a", "2") < kvo::AccountInfo("b", "1"));
    EXPECT_TRUE(kvo::AccountInfo("a", "1") < kvo::AccountInfo("a", "2"));
    // The argument order differs: AccountInfo takes host, id, name, and AccessInfo takes name,
    // host, id.
    EXPECT_EQ(kvo::AccountInfo("h", "1", "Acme").GetAccessInfo(), kvo::AccessInfo("Acme", "h", "1"));
}

} // namespace
