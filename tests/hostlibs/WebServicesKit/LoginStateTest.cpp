// The login-state file and the shared key on disk: private files, records kept apart by product
// and host, whole-file updates under the named semaphore.

#include "support/SignOnState.h"

#include "WebServicesKit/KeyStore.h"
#include "WebServicesKit/LoginState.h"
#include "WebServicesKit/RsaCipher.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Quorvane::WebServices::KeyStore;
using Quorvane::WebServices::LoginRecord;
using Quorvane::WebServices::LoginStateFile;
using Quorvane::WebServices::RsaCipher;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Owner, group and other bits, as a file mode shows them.
QFileDevice::Permissions mode(const QString& path)
{
    const QFileDevice::Permissions all =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    return QFileInfo(path).permissions() & all;
}

LoginRecord record(const QString& product, const QString& host, const QString& user)
{
    LoginRecord r;
    r.productKey = product;
    r.host = host;
    r.accessToken = QStringLiteral("AAAA");
    r.accessTokenSecret = QStringLiteral("BBBB");
    r.userId = user;
    r.loginUserName = QStringLiteral("login-") + user;
    r.expiresAt = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC);
    return r;
}

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(LoginState, RecordsAreKeptPerProductAndHostInAPrivateFile)
{
    ymrtest::SignOnState state;
    ASSERT_TRUE(KeyStore::MakeStateFolder(nullptr));
    LoginStateFile file(state.LoginStateFile());
    ASSERT_TRUE(file.Put(record("consumer", "a:1", "7")));
    ASSERT_TRUE(file.Put(record("consumer", "b:2", "8")));
    ASSERT_TRUE(file.Put(record("other", "a:1", "9")));
    ASSERT_TRUE(file.Put(record("consumer", "a:1", "70"))); // replaces the first

    EXPECT_EQ(mode(file.Path()), kOwnerOnly);
    const QList<LoginRecord> all = file.Read();
    ASSERT_EQ(all.size(), 3);
    LoginRecord found;
    ASSERT_TRUE(file.Find("consumer", "a:1", found));
    EXPECT_EQ(found.userId, "70");
    EXPECT_EQ(found.loginUserName, "login-70");
    EXPECT_EQ(found.accessToken, "AAAA");
    EXPECT_EQ(found.expiresAt, QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC));

    ASSERT_TRUE(file.Remove("consumer", "a:1"));
    EXPECT_FALSE(file.Find("consumer", "a:1", found));
    EXPECT_TRUE(file.Find("consumer", "b:2", found));
    EXPECT_TRUE(file.Find("other", "a:1", found));
}

TEST(LoginState, UnreadableFilesHoldNoRecords)
{
    ymrtest::SignOnState state;
    ASSERT_TRUE(KeyStore::MakeStateFolder(nullptr));
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not XML", "AccessToken=abc"},
        {"cut off", "<LoginState><Product ProductKey=\"consumer\" Host=\"a:1\"><AccessToken>AA"},
        {"another root", "<Settings><Product ProductKey=\"consumer\" Host=\"a:1\"/></Settings>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(state.LoginStateFile(), c.text);
        LoginRecord found;
        EXPECT_TRUE(LoginStateFile(state.LoginStateFile()).Read().isEmpty());
        EXPECT_FALSE(LoginStateFile(state.LoginStateFile()).Find("consumer", "a:1", found));
    }
}

TEST(LoginState, ConcurrentWritersLoseNoRecord)
{
    ymrtest::SignOnState state;
    ASSERT_TRUE(KeyStore::MakeStateFolder(nullptr));
    const QString path = state.LoginStateFile();
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([path, i] {
            for (int round = 0; round < 5; ++round) {
                LoginStateFile(path).Put(record(QStringLiteral("p%1").arg(i), "a:1", QString::number(round)));
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    const QList<LoginRecord> all = LoginStateFile(path).Read();
    EXPECT_EQ(all.size(), 8);
    for (const LoginRecord& r : all) {
        EXPECT_EQ(r.userId, "4") << r.productKey.toStdString();
    }
}

TEST(KeyStore, MakesOnePrivateKeyAndKeepsIt)
{
    ymrtest::SignOnState state;
    QString error;
    const QByteArray pem = KeyStore::PrivateKeyPem(&error);
    ASSERT_FALSE(pem.isEmpty()) << error.toStdString();
    EXPECT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----"));
    EXPECT_EQ(mode(state.KeyFile()), kOwnerOnly);
    EXPECT_EQ(mode(state.Folder()), kOwnerOnly | QFileDevice::ExeOwner);
    EXPECT_EQ(KeyStore::PrivateKeyPem(), pem);

    // A key file that others may read is made private again before use.
    QFile::setPermissions(state.KeyFile(), kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(KeyStore::PrivateKeyPem(), pem);
    EXPECT_EQ(mode(state.KeyFile()), kOwnerOnly);

    // A text round trip through the key; a block of another key does not decrypt.
    RsaCipher cipher;
    ASSERT_TRUE(cipher.IsValid());
    QString back;
    ASSERT_TRUE(cipher.DecryptText(cipher.EncryptText(QStringLiteral("tökén")), back));
    EXPECT_EQ(back, QStringLiteral("tökén"));
    const QString foreign = cipher.EncryptText(QStringLiteral("x"));
    ASSERT_TRUE(QFile::remove(state.KeyFile()));
    RsaCipher other;
    EXPECT_FALSE(other.DecryptText(foreign, back));
}

TEST(KeyStore, AFileWithoutAKeyIsAnErrorNotANewKey)
{
    ymrtest::SignOnState state;
    ASSERT_TRUE(KeyStore::MakeStateFolder(nullptr));
    writeFile(state.KeyFile(), "not a key");
    QString error;
    EXPECT_TRUE(KeyStore::PrivateKeyPem(&error).isEmpty());
    EXPECT_TRUE(error.contains("holds no RSA key")) << error.toStdString();
    RsaCipher cipher;
    EXPECT_FALSE(cipher.IsValid());
    EXPECT_TRUE(cipher.EncryptText(QStringLiteral("x")).isEmpty());
}

} // namespace
