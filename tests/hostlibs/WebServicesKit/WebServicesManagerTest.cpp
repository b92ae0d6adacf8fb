// The sign-on layer against nimbra-local: sign-in at the token endpoint, the login state it keeps,
// restore, sign-out, following another program's changes, and signatures the service accepts.

#include "support/NimbraLocal.h"
#include "support/SignOnState.h"

#include "WebServicesKit/LoginDialog.h"
#include "WebServicesKit/LoginState.h"
#include "WebServicesKit/RsaCipher.h"
#include "WebServicesKit/WebServicesConfiguration.h"
#include "WebServicesKit/WebServicesManager.h"
#include "WebServicesKit/WebServicesUIManager.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSslCertificate>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Quorvane::WebServices;
using Quorvane::WebServicesUI::LoginDialog;
using Quorvane::WebServicesUI::WebServicesUIManager;
using ymrtest::NimbraLocal;

QString text(bool (WebServicesManager::*getter)(wchar_t*, int) const)
{
    wchar_t buffer[255];
    (WebServicesManager::GetInstance()->*getter)(buffer, 255);
    return QString::fromWCharArray(buffer);
}

QSslConfiguration trustingTheTestService()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(NimbraLocal::CertificatePath()));
    return ssl;
}

class WebServicesManagerTest : public ymrtest::NimbraLocalTest
{
protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        m_state = std::make_unique<ymrtest::SignOnState>();
        ASSERT_TRUE(Configure(Server().Host()));
        Manager()->EnableCache(IdentityCache, true);
        Manager()->EnableCache(TokenCache, true);
    }
    void TearDown() override
    {
        Manager()->Logout();
        m_state.reset();
    }

    static WebServicesManager* Manager() { return WebServicesManager::GetInstance(); }

    bool Configure(const QString& host, const QString& key = QStringLiteral("test-consumer"),
                   const QString& secret = QStringLiteral("test-consumer-secret"))
    {
        RsaCipher cipher;
        WebServicesConfiguration configuration;
        configuration.SetConsumerKey(cipher.EncryptText(key).toStdWString());
        configuration.SetConsumerSecret(cipher.EncryptText(secret).toStdWString());
        configuration.SetServer(ProductionServer);
        configuration.SetServiceHost(host.toStdWString());
        configuration.SetSslConfiguration(trustingTheTestService());
        configuration.SetTimeout(10000);
        Manager()->SetServer(ProductionServer);
        return Manager()->SetConfiguration(configuration);
    }

    // Sends a signed GET of /dev/echo; the reply.
    NimbraLocal::Reply SignedEcho(const wchar_t* token = nullptr, const wchar_t* secret = nullptr,
                                  ParsingMode mode = SignQueryItems)
    {
        const QString url = QStringLiteral("https://%1/dev/echo?x=a%20b").arg(Server().Host());
        const std::wstring wide = url.toStdWString();
        std::unique_ptr<wchar_t[]> signature(
            Manager()->SignRequest(wide.c_str(), nullptr, 0, HttpGet, mode, token, secret, nullptr));
        EXPECT_TRUE(signature);
        return Server().Call("GET", QStringLiteral("/dev/echo?x=a%20b"), {},
                             {{"Authorization", QString::fromWCharArray(signature.get()).toLatin1()}});
    }

    std::unique_ptr<ymrtest::SignOnState> m_state;
};

TEST_F(WebServicesManagerTest, SignInKeepsAnEncryptedLoginStateAndSignsRequests)
{
    ASSERT_TRUE(Manager()->Login(QStringLiteral("admin.ann"), QStringLiteral("ann-pass")))
        << Manager()->LastError().toStdString();
    EXPECT_TRUE(Manager()->IsLoggedIn());
    EXPECT_TRUE(Manager()->IsLoginValid());
    EXPECT_EQ(text(&WebServicesManager::GetUserId), "501");
    EXPECT_EQ(text(&WebServicesManager::GetLoginUserName), "admin.ann");
    EXPECT_EQ(text(&WebServicesManager::GetUserEmail), "ann@nimbra.test");
    EXPECT_EQ(text(&WebServicesManager::GetUserFirstName), "Ann");
    EXPECT_EQ(text(&WebServicesManager::GetUserLastName), "Admin");
    EXPECT_EQ(text(&WebServicesManager::GetLoginStateFile), m_state->LoginStateFile());

    LoginRecord record;
    ASSERT_TRUE(LoginStateFile(m_state->LoginStateFile()).Find("test-consumer", Server().Host(), record));
    EXPECT_EQ(record.userId, "501");
    EXPECT_TRUE(record.expiresAt > QDateTime::currentDateTimeUtc());
    QString token;
    ASSERT_TRUE(RsaCipher().DecryptText(record.accessToken, token));
    QFile file(m_state->LoginStateFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(token.toLatin1())) << "the token is kept encrypted";

    const NimbraLocal::Reply echo = SignedEcho();
    EXPECT_EQ(echo.status, 200) << echo.body.constData();
    EXPECT_EQ(echo.Json().object().value("Via").toString(), "Signed");
    EXPECT_EQ(echo.Json().object().value("LoginName").toString(), "admin.ann");

    // The parsing modes by number: 2 signs the query items, as the plug-in asks; 0 is no mode.
    EXPECT_EQ(SignedEcho(nullptr, nullptr, static_cast<ParsingMode>(2)).status, 200);
    const std::wstring url = QStringLiteral("https://%1/dev/echo").arg(Server().Host()).toStdWString();
    EXPECT_EQ(Manager()->SignRequest(url.c_str(), nullptr, 0, HttpGet, static_cast<ParsingMode>(0), nullptr,
                                     nullptr, nullptr),
              nullptr);
}

TEST_F(WebServicesManagerTest, RefusedCredentialsSayWhyAndKeepNoState)
{
    EXPECT_FALSE(Manager()->Login(QStringLiteral("admin.ann"), QStringLiteral("wrong")));
    EXPECT_EQ(Manager()->LastError(), "The user name or the password is not correct.");
    EXPECT_FALSE(Manager()->IsLoggedIn());
    EXPECT_TRUE(LoginStateFile(m_state->LoginStateFile()).Read().isEmpty());
}

TEST_F(WebServicesManagerTest, RestoreFindsOnlyThisConsumersSignInForThisHost)
{
    ASSERT_TRUE(Manager()->Login(QStringLiteral("reader.rob"), QStringLiteral("rob-pass")));

    // Another host or consumer starts without a session and restores nothing of this one.
    ASSERT_TRUE(Configure(QStringLiteral("127.0.0.1:1")));
    EXPECT_FALSE(Manager()->IsLoggedIn());
    EXPECT_FALSE(Manager()->RestoreLogin());
    ASSERT_TRUE(Configure(Server().Host(), QStringLiteral("other-consumer")));
    EXPECT_FALSE(Manager()->RestoreLogin());

    ASSERT_TRUE(Configure(Server().Host()));
    ASSERT_TRUE(Manager()->RestoreLogin());
    EXPECT_TRUE(Manager()->IsLoginValid());
    EXPECT_EQ(text(&WebServicesManager::GetLoginUserName), "reader.rob");
    EXPECT_EQ(SignedEcho().status, 200);
}

TEST_F(WebServicesManagerTest, AStateThatDoesNotDecryptIsNotRestored)
{
    ASSERT_TRUE(Manager()->Login(QStringLiteral("reader.rob"), QStringLiteral("rob-pass")));
    LoginStateFile file(m_state->LoginStateFile());
    LoginRecord record;
    ASSERT_TRUE(file.Find("test-consumer", Server().Host(), record));
    // A block of the right size that no key of ours made.
    record.accessToken = QString::fromLatin1(QByteArray(256, 'x').toBase64());
    ASSERT_TRUE(file.Put(record));

    ASSERT_TRUE(Configure(Server().Host()));
    EXPECT_FALSE(Manager()->RestoreLogin());
    EXPECT_FALSE(Manager()->IsLoggedIn());
    EXPECT_TRUE(Manager()->LastError().contains("cannot be decrypted"))
        << Manager()->LastError().toStdString();
}

TEST_F(WebServicesManagerTest, SignOutEndsTheSessionAtTheServiceAndOnDisk)
{
    ASSERT_TRUE(Manager()->Login(QStringLiteral("reader.rob"), QStringLiteral("rob-pass")));
    LoginRecord record;
    ASSERT_TRUE(LoginStateFile(m_state->LoginStateFile()).Find("test-consumer", Server().Host(), record));
    QString token;
    QString secret;
    ASSERT_TRUE(RsaCipher().DecryptText(record.accessToken, token));
    ASSERT_TRUE(RsaCipher().DecryptText(record.accessTokenSecret, secret));

    EXPECT_TRUE(Manager()->Logout());
    EXPECT_FALSE(Manager()->IsLoggedIn());
    EXPECT_FALSE(LoginStateFile(m_state->LoginStateFile()).Find("test-consumer", Server().Host(), record));
    EXPECT_EQ(text(&WebServicesManager::GetUserId), "");
    // The old token pair no longer opens a request.
    const std::wstring t = token.toStdWString();
    const std::wstring s = secret.toStdWString();
    EXPECT_EQ(SignedEcho(t.c_str(), s.c_str()).status, 401);
}

TEST_F(WebServicesManagerTest, WithoutCachesAnotherProgramsSignOutIsSeen)
{
    ASSERT_TRUE(Manager()->Login(QStringLiteral("reader.rob"), QStringLiteral("rob-pass")));
    ASSERT_TRUE(LoginStateFile(m_state->LoginStateFile()).Remove("test-consumer", Server().Host()));
    EXPECT_TRUE(Manager()->IsLoggedIn()) << "cached";
    Manager()->EnableCache(IdentityCache, false);
    Manager()->EnableCache(TokenCache, false);
    EXPECT_FALSE(Manager()->IsLoggedIn());

    // And a sign-in written by another program is taken up.
    ASSERT_TRUE(Manager()->Login(QStringLiteral("admin.ann"), QStringLiteral("ann-pass")));
    LoginRecord ann;
    ASSERT_TRUE(LoginStateFile(m_state->LoginStateFile()).Find("test-consumer", Server().Host(), ann));
    ASSERT_TRUE(LoginStateFile(m_state->LoginStateFile()).Remove("test-consumer", Server().Host()));
    EXPECT_FALSE(Manager()->IsLoggedIn());
    ASSERT_TRUE(LoginStateFile(m_state->LoginStateFile()).Put(ann));
    EXPECT_TRUE(Manager()->IsLoggedIn());
    EXPECT_EQ(text(&WebServicesManager::GetLoginUserName), "admin.ann");
}

TEST_F(WebServicesManagerTest, ConfigurationsThatDoNotDecryptAreRefused)
{
    WebServicesConfiguration plain;
    plain.SetConsumerKey(L"test-consumer");
    plain.SetConsumerSecret(L"test-consumer-secret");
    plain.SetServiceHost(Server().Host().toStdWString());
    EXPECT_FALSE(Manager()->SetConfiguration(plain));
    EXPECT_EQ(Manager()->LastError(), "The consumer credentials do not decrypt.");
    // The earlier configuration stays in use.
    EXPECT_TRUE(Manager()->Login(QStringLiteral("reader.rob"), QStringLiteral("rob-pass")));
}

TEST_F(WebServicesManagerTest, HeadlessSignInTakesTheEnvironmentsCredentials)
{
    WebServicesUIManager* ui = WebServicesUIManager::GetInstance();
    ui->SetInteractive(false);
    qunsetenv(WebServicesUIManager::LoginVariable);
    qunsetenv(WebServicesUIManager::PasswordVariable);
    EXPECT_FALSE(ui->Login());
    EXPECT_TRUE(ui->LastError().contains(WebServicesUIManager::PasswordVariable));

    qputenv(WebServicesUIManager::LoginVariable, "reader.rob");
    qputenv(WebServicesUIManager::PasswordVariable, "rob-pass");
    EXPECT_TRUE(ui->Login()) << ui->LastError().toStdString();
    EXPECT_EQ(text(&WebServicesManager::GetLoginUserName), "reader.rob");
    qunsetenv(WebServicesUIManager::LoginVariable);
    qunsetenv(WebServicesUIManager::PasswordVariable);
    ui->SetInteractive(true);
}

TEST_F(WebServicesManagerTest, DialogStaysOpenWithTheReasonUntilTheServiceAccepts)
{
    LoginDialog dialog;
    QPushButton* ok = dialog.Buttons()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    dialog.LoginEdit()->setText(QStringLiteral("admin.ann"));
    dialog.PasswordEdit()->setText(QStringLiteral("nope"));
    ASSERT_TRUE(ok->isEnabled());
    dialog.show();
    ok->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.LastError(), "The user name or the password is not correct.");
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());

    dialog.PasswordEdit()->setText(QStringLiteral("ann-pass"));
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Manager()->IsLoginValid());
}

} // namespace
