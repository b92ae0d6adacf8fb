/*
 * Feeds fixture texts to FixtureLoader::LoadText and reads the result back from a SqliteStore in a
 * temporary directory. The helper fixture() builds a whole text around one fixed consumer, so a
 * case spells out only the part it is about. A good text, loaded twice, must leave users, password
 * hash and roles in the store. A faulty one must throw a std::runtime_error that tells the fault,
 * and leave neither user 1 nor the consumer behind.
 */
#include "nimbra_local/Store/FixtureLoader.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Store/SqliteStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const kAccount = "0123456789abcdef0123456789abcdef";

// The pieces are pasted in without escaping, so each argument has to be a complete JSON value,
// brackets included.
std::string fixture(const std::string& users, const std::string& accounts = "[]",
                    const std::string& groups = "[]")
{
    return R"({"Consumers": [{"Key": "k", "Secret": "s"}], "Users": )" + users + R"(, "Accounts": )" +
           accounts + R"(, "Groups": )" + groups + "}";
}

const std::string kAnn = R"({"UserId": 1, "LoginName": "Ann", "Password": "pw", "Email": "a@x"})";
const std::string kBob = R"({"UserId": 2, "LoginName": "bob", "Password": "pw2"})";

TEST(FixtureLoader, LoadsIdentitiesAccountsAndGroups)
{
    QTemporaryDir dir;
    nimbra::SqliteStore store(dir.filePath(QStringLiteral("s.sqlite")).toStdString());
    const std::string text = fixture(
        "[" + kAnn + "," + kBob + "]",
        std::string(R"([{"AccountId": ")") + kAccount + R"(", "AccountName": "Town", "Admins": [1]}])",
        std::string(R"([{"GroupId": 3, "AccountId": ")") + kAccount +
            R"(", "GroupName": "G", "Members": [{"UserId": 2, "Role": "Reader"}]}])");
    nimbra::FixtureLoader::LoadText(text, store);
    nimbra::FixtureLoader::LoadText(text, store); // again: same state

    // Stored as "Ann" and asked for as "ANN": letter case does not matter in a login name.
    const auto ann = store.FindUserByLogin("ANN");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->userId, 1);
    EXPECT_EQ(ann->email, "a@x");
    const auto password = store.FindPassword(1);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->hash.size(), 64u);
    // Hashing "pw" again with the stored salt and iteration count must give the stored hash, which
    // is how a password can be checked without being kept.
    EXPECT_EQ(nimbra::PasswordHash("pw", password->salt, password->iterations), password->hash);
    EXPECT_EQ(password->hash.find("pw"), std::string::npos);
    EXPECT_EQ(store.FindConsumerSecret("k").value_or(""), "s");
    EXPECT_TRUE(store.IsAccountAdmin(kAccount, 1));
    EXPECT_FALSE(store.IsAccountAdmin(kAccount, 2));
    // Bob is not among the account's Admins; being a Reader in its group 3 is what makes him a
    // member.
    EXPECT_TRUE(store.IsAccountMember(kAccount, 2));
}

TEST(FixtureLoader, RefusesAFaultyFileWholeAndSaysWhy)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not JSON", "{\"Users\": [", "not a JSON object"},
        {"user without password", fixture(R"([{"UserId": 9, "LoginName": "x"}])"), "no \"Password\""},
        {"user id 0", fixture(R"([{"UserId": 0, "LoginName": "x", "Password": "p"}])"), "whole number"},
        {"short account id", fixture("[" + kAnn + "]", R"([{"AccountId": "abc", "Admins": [1]}])"),
         "32 hexadecimal"},
        {"admin who is no user",
         fixture("[" + kAnn + "]", std::string(R"([{"AccountId": ")") + kAccount + R"(", "Admins": [77]}])"),
         "unknown user 77"},
        {"unknown role",
         fixture("[" + kAnn + "]", std::string(R"([{"AccountId": ")") + kAccount + R"("}])",
                 std::string(R"([{"GroupId": 1, "AccountId": ")") + kAccount +
                     R"(", "Members": [{"UserId": 1, "Role": "Owner"}]}])"),
         "the role"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the store, so the store is destroyed first and the directory after it.
        // Each case starts with an empty database.
        QTemporaryDir dir;
        nimbra::SqliteStore store(dir.filePath(QStringLiteral("s.sqlite")).toStdString());
        try {
            nimbra::FixtureLoader::LoadText(c.text, store);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The users before the fault were not stored either.
        EXPECT_FALSE(store.FindUser(1));
        // The consumer "k" is faultless in the texts from fixture(), so its absence shows that a
        // fault elsewhere undoes the whole load.
        EXPECT_FALSE(store.FindConsumerSecret("k"));
    }
}

} // namespace
