// Roles, e-mail check, the group role of a user and the RSA cipher shared with the sign-on layer.

#include "support/ServiceErrors.h"
#include "support/SignOnState.h"

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/SecurityManager.h"

#include "WebServicesKit/RsaCipher.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ymrtest::codeOf;

using kvo::SecurityManager;
using kvo::ServiceException;

// Each row is asked twice, once for the return value and once for the exception, so both ways of
// refusing are held to the same table. Roles are ranked, so Admin passes for Publisher and Author
// passes for Reader. The names compare with their case: "reader" and "publisher" match no role and
// are refused.
TEST(SecurityManager, RolesCoverTheRolesBelowThem)
{
    const struct
    {
        const char* user;
        const char* required;
        bool allowed;
    } cases[] = {
        {"Admin", "Publisher", true},  {"Admin", "Admin", true},      {"Admin", "Owner", false},
        {"Publisher", "Author", true}, {"Publisher", "Admin", false}, {"Author", "Publisher", false},
        {"Author", "Reader", true},    {"Reader", "Reader", true},    {"Reader", "Author", false},
        {"", "Reader", false},         {"reader", "Reader", false},   {"Publisher", "publisher", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " for " + c.required);
        EXPECT_EQ(SecurityManager::HasPermission(c.user, c.required, false), c.allowed);
        // With true as the third argument a refusal is raised instead of returned. Reader asking
        // for Author must give 0x602, while Admin asking for Publisher must give 0, which stands
        // for no exception.
        EXPECT_EQ(codeOf([&] { SecurityManager::HasPermission(c.user, c.required, true); }),
                  c.allowed ? 0 : 0x602);
    }
    EXPECT_TRUE(SecurityManager::IsValidGroupUserRole("Author"));
    // Owner appears above as a required role that even Admin does not reach, but it is no role a
    // group member can hold.
    EXPECT_FALSE(SecurityManager::IsValidGroupUserRole("Owner"));
}

// Blanks and tabs around the address are tolerated, other text around it is not, and neither is a
// second address. The last label has a length limit at both ends: "test" and "ORG" pass with four
// and three letters, "t" and "toolong" fail with one and seven.
TEST(SecurityManager, AnEmailEntryIsOneAddressAndNothingElse)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"ann@nimbra.test", true},     {"ANN.ADMIN+x@Nimbra-Local.Example.ORG", true},
        {"  ann@nimbra.test\t", true}, {"write to ann@nimbra.test today", false},
        {"junk a@b.cc junk", false},   {"ann@nimbra.test;rob@nimbra.test", false},
        {"ann@nimbra.t", false},       {"ann@nimbra.toolong", false},
        {"ann.nimbra.test", false},    {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SecurityManager::IsValidEmail(c.text), c.valid);
    }
}

class SecurityManagerCipher : public ::testing::Test
{
protected:
    ymrtest::SignOnState m_state;
    // Declared after m_state on purpose: members are built in order and destroyed in reverse, so
    // the manager finds the sign-on state in place and is gone before that state is.
    SecurityManager m_manager;
};

TEST_F(SecurityManagerCipher, OneBlockUpToTheKeySizeLessElevenBytes)
{
    const int keySize = SecurityManager::KeySize();
    // An ASSERT, because the lengths below are computed from this value. A size of 0, as a manager
    // without a key reports, would make them negative.
    ASSERT_EQ(keySize, 256);
    // 256 - 11 = 245 ASCII characters, one byte each in UTF-8, which is the longest text accepted.
    // The 246th character added further down is refused.
    const QString largest(keySize - 11, QLatin1Char('k'));
    const QString cipher = SecurityManager::EncryptText(largest);
    // The cipher text is Base64, so it is decoded before it is measured. The result is one whole
    // block of 256 bytes, although the text had 245.
    EXPECT_EQ(QByteArray::fromBase64(cipher.toLatin1()).size(), keySize);
    EXPECT_EQ(SecurityManager::DecryptText(cipher), largest);
    // Two encryptions of one text differ (random padding) and both decrypt.
    EXPECT_NE(SecurityManager::EncryptText(largest), cipher);

    std::string message;
    EXPECT_EQ(codeOf([&] { SecurityManager::EncryptText(largest + QLatin1Char('k')); }, &message), 0x600);
    EXPECT_EQ(message, "Encryption failed - buffer is too large to encrypt.");
    // The limit counts UTF-8 bytes, not characters.
    EXPECT_EQ(codeOf([&] { SecurityManager::EncryptText(QString((keySize - 11) / 2 + 1, QChar(0x00e9))); }),
              0x600);

    // Both decryption failures carry 0x600, so the message is what tells them apart: 255 bytes
    // fail on their size, while 256 bytes pass that check and fail in the decryption itself.
    EXPECT_EQ(codeOf([&] { SecurityManager::DecryptData(QByteArray(keySize - 1, 'x')); }, &message), 0x600);
    EXPECT_EQ(message, "Decryption failed - encrypted buffer size does not match expected size.");
    EXPECT_EQ(codeOf([&] { SecurityManager::DecryptData(QByteArray(keySize, 'x')); }, &message), 0x600);
    EXPECT_EQ(message, "Decryption failed.");

    // Empty text goes through both ways as empty text and raises nothing, so callers need no check
    // of their own. The comparison treats a null and an empty QString as equal.
    EXPECT_EQ(SecurityManager::EncryptText(QString()), QString());
    EXPECT_EQ(SecurityManager::DecryptText(QString()), QString());
}

// One direction alone would not be enough: the manager encrypts for the layer and the layer for
// the manager, which works both ways when they hold the same key pair.
TEST_F(SecurityManagerCipher, TheKeyIsTheSignOnLayersKey)
{
    Quorvane::WebServices::RsaCipher layer;
    QString plain;
    ASSERT_TRUE(layer.DecryptText(SecurityManager::EncryptText(QStringLiteral("consumer-key")), plain));
    EXPECT_EQ(plain, "consumer-key");
    EXPECT_EQ(SecurityManager::DecryptText(layer.EncryptText(QStringLiteral("access-token"))),
              "access-token");
}

TEST(SecurityManagerKey, WithoutAKeyTheCipherRaises)
{
    ymrtest::SignOnState state;
    // The folder has to exist before the key file can be opened for writing, since QFile creates
    // the file but not its folder.
    ASSERT_TRUE(Quorvane::WebServices::KeyStore::MakeStateFolder(nullptr));
    QFile file(state.KeyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no key here");
    // Closing flushes the buffered text to disk, so the manager built next meets a key file with
    // content that is no key.
    file.close();
    SecurityManager manager; // logs why, and lives on without a key
    // The constructor does not throw on the bad file. A key size of 0 shows the state, and each
    // later cipher call raises 0x600, the code of the other cipher failures.
    EXPECT_EQ(SecurityManager::KeySize(), 0);
    EXPECT_EQ(codeOf([] { SecurityManager::EncryptText(QStringLiteral("x")); }), 0x600);
    EXPECT_EQ(codeOf([] { SecurityManager::DecryptText(QStringLiteral("eA==")); }), 0x600);
}

class GroupUserInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lookups stand in for the service. The first, by group id, confirms whatever ids it
        // is given as an Author. The second, by model name, knows just "Harbour" and returns an
        // empty list for other names. Both count their calls in m_asked.
        SecurityManager::SetGroupUserLookups(
            [this](const kvo::AccessInfo&, int groupId, int userId) {
                ++m_asked;
                kvo::GroupUserInfo member;
                member.SetGroupId(groupId);
                member.SetUserId(userId);
                member.SetGroupUserRole(QStringLiteral("Author"));
                return member;
            },
            [this](const kvo::AccessInfo&, const kvo::AccountUserInfo& user, const QString& modelName) {
                ++m_asked;
                QList<kvo::GroupUserInfo> found;
                if (modelName == QLatin1String("Harbour")) {
                    kvo::GroupUserInfo member;
                    member.SetGroupId(12);
                    member.SetUserId(user.GetUserId());
                    member.SetGroupUserRole(QStringLiteral("Publisher"));
                    found << member;
                }
                return found;
            });
    }
    // The lookups are static state of SecurityManager and capture this, so they must be taken out
    // before the fixture dies. Left in place, they would point to a destroyed object in the next
    // test.
    void TearDown() override { SecurityManager::SetGroupUserLookups(nullptr, nullptr); }

    static kvo::AccountUserInfo user(int id, int admin)
    {
        kvo::AccountUserInfo u;
        u.SetUserId(id);
        u.SetAdminFlag(admin);
        u.SetUserEmail(QStringLiteral("u%1@nimbra.test").arg(id));
        return u;
    }
    static kvo::ModelInfo model(int groupId, const QString& name)
    {
        kvo::ModelInfo m;
        m.SetGroupId(groupId);
        m.SetModelName(name);
        return m;
    }

    int m_asked = 0;
    kvo::AccessInfo m_access;
};

// A group id selects the first lookup, and a group id of 0 with a model name selects the second.
// An administrator, a required role of Reader, or a model with neither id nor name is answered
// from the arguments alone.
TEST_F(GroupUserInfoTest, TheServiceIsAskedOnlyForNonAdministratorsAboveReader)
{
    const struct
    {
        const char* name;
        int admin;
        const char* required;
        int groupId;
        QString modelName;
        int asked;
        int resultGroup;
        const char* role;
        const char* status;
    } cases[] = {
        {"member by group", 0, "Author", 7, QString(), 1, 7, "Author", ""},
        {"member by model name", 0, "Publisher", 0, QStringLiteral("Harbour"), 1, 12, "Publisher", ""},
        {"unknown model name", 0, "Publisher", 0, QStringLiteral("Nowhere"), 1, 0, "Reader", "Pending"},
        {"administrator", 1, "Publisher", 7, QString(), 0, 7, "Admin", "Accepted"},
        {"reader needs no lookup", 0, "Reader", 7, QString(), 0, 7, "Reader", "Pending"},
        {"neither group nor name", 0, "Author", 0, QString(), 0, 0, "Reader", "Pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all rows, so the count restarts for each one.
        m_asked = 0;
        const kvo::GroupUserInfo info = SecurityManager::GetGroupUserInfo(
            m_access, c.required, user(42, c.admin), model(c.groupId, c.modelName));
        EXPECT_EQ(m_asked, c.asked);
        EXPECT_EQ(info.GetGroupId(), c.resultGroup);
        EXPECT_EQ(info.GetUserId(), 42);
        EXPECT_EQ(info.GetGroupUserRole(), c.role);
        // Where a lookup finds a member, its record is returned with just the ids and the role
        // that the lookup set, so the other fields are not compared. They are filled from the user
        // when no lookup ran or, as with "Nowhere", when it found nothing.
        if (c.asked == 0 || c.resultGroup == 0) {
            EXPECT_EQ(info.GetGroupStatus(), c.status);
            EXPECT_EQ(info.GetUserEmail(), "u42@nimbra.test");
            EXPECT_EQ(info.GetAdminFlag(), c.admin);
        }
    }
}

TEST_F(GroupUserInfoTest, BadArgumentsAndAMissingLookupRaise)
{
    // The arguments are checked before a lookup is needed: a role outside the group roles gives
    // 0x606 and a user id of 0 gives 0x101, even though the lookups are installed.
    EXPECT_EQ(
        codeOf([&] { SecurityManager::GetGroupUserInfo(m_access, "Owner", user(42, 0), model(7, {})); }),
        0x606);
    EXPECT_EQ(
        codeOf([&] { SecurityManager::GetGroupUserInfo(m_access, "Author", user(0, 0), model(7, {})); }),
        0x101);
    // Without lookups, a question that needs one raises 0x1304. The administrator below asks about
    // the same model and still gets an answer, because that path uses no lookup.
    SecurityManager::SetGroupUserLookups(nullptr, nullptr);
    EXPECT_EQ(
        codeOf([&] { SecurityManager::GetGroupUserInfo(m_access, "Author", user(42, 0), model(7, {})); }),
        0x1304);
    EXPECT_EQ(
        SecurityManager::GetGroupUserInfo(m_access, "Author", user(42, 1), model(7, {})).GetGroupUserRole(),
        "Admin");
}

} // namespace
