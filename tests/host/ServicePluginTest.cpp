// The service plug-in in the real host program: loaded from the host's folder, its ribbon tab
// shown, a fixture user signed in and out by a script against nimbra-local, unloaded at exit.

#include "HostRun.h"
#include "support/ModelCopy.h"
#include "support/NimbraLocal.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the host program with small scripts and compares what they print, as whole text, with what
// is expected. SetUp() writes the host's settings into a temporary folder, and Run() starts the
// host on that folder, so runs within one test share settings, the stored sign-in and models.
// Googletest builds a new fixture for each test, so nothing in the folder passes from one test to
// the next. What a script cannot tell is checked from outside between runs, through files and git.
class ServicePluginInHost : public ymrtest::NimbraLocalTest
{
protected:
    void SetUp() override
    {
        NimbraLocalSuite::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Must be gone before a host starts: its destructor at the end of SetUp() writes the
        // values to host.ini, which Run() then hands over with the folder.
        QSettings settings(m_dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHost", Server().Host());
        settings.setValue("ShowTestingMenu", true);
        settings.setValue("HelixidConsumerKey", "test-consumer");
        settings.setValue("HelixidConsumerSecret", "test-consumer-secret");
    }

    ymrtest::HostRun Run(const QString& code, const QStringList& environment = {})
    {
        return ymrtest::runHostScript(m_dir.path(), code.toUtf8(), 60000, environment);
    }

    QTemporaryDir m_dir;
};

TEST_F(ServicePluginInHost, ScriptSignsAFixtureUserInAndOutThroughTheHost)
{
    // The failed sign-in as reader.rob has already ended admin.ann's, so signOut() runs here with
    // nobody signed in and must leave signedIn false. An error is printed only where the script
    // catches it, so a call that wrongly succeeds shows up as a missing or different line.
    const ymrtest::HostRun run = Run(
        // The service's tabs; the scenario plug-in, loaded from the same folder, has its own.
        "print(host.ribbonTabs.filter(function (t) { return t != 'ID_Tab_Present'; }),\n"
        "      host.ribbonCommands('ID_Tab_Collaborate').length);\n"
        "print(service.reachable, service.signedIn, host.commandEnabled('ID_Collaborate_LogIn'));\n"
        "service.signIn('admin.ann', 'ann-pass');\n"
        "var u = service.user;\n"
        "print(service.signedIn, u.loginName, u.firstName, u.lastName, u.email, u.userId);\n"
        "print(host.commandEnabled('ID_Collaborate_LogIn'), host.commandEnabled('ID_Collaborate_LogOut'));\n"
        "var a = service.accounts();\n"
        "print(a.length, a[0].accountName, a[0].accountId, a[0].host == service.host);\n"
        "service.signIn('admin.ann', 'ann-pass');\n"
        "print(service.signedIn);\n"
        "try { service.signIn('reader.rob', 'wrong'); } catch (e) { print(e); }\n"
        "print(service.signedIn);\n"
        "service.signOut();\n"
        "print(service.signedIn);\n"
        "try { service.accounts(); print('listed'); } catch (e) { print('not listed'); }\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "ID_Tab_Collaborate,ID_Tab_CollaborateTesting 10\n"
                       "true false true\n"
                       "true admin.ann Ann Admin ann@nimbra.test 501\n"
                       "false true\n"
                       "1 Test Town 0123456789abcdef0123456789abcdef true\n"
                       "true\n" // the same user again: still signed in, nothing asked
                       "Error: The sign-in failed: The user name or the password is not correct.\n"
                       "false\n" // another user's sign-in ended the first one's
                       "false\n"
                       "not listed\n")
        << run.err.toStdString();
}

TEST_F(ServicePluginInHost, ASignInOutlivesTheHostAndAHeadlessOneTakesTheEnvironmentsCredentials)
{
    // The script does not sign out, because the next run has to find this sign-in still stored.
    ymrtest::HostRun run = Run("service.signIn();\nprint(service.user.loginName);\n",
                               {"YMR_SIGNON_LOGIN=reader.rob", "YMR_SIGNON_PASSWORD=rob-pass"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "reader.rob\n");
    EXPECT_TRUE(QFile::exists(m_dir.filePath("config/WebServicesKit/LoginState.xml")));

    // The restored sign-in loads the preference at start-up: the start page shows a group.
    run = Run("print(service.signedIn, service.user.loginName);\n"
              "var page = host.startPage;\n"
              "print(page.indexOf('Getting list of models...') >= 0 || page.indexOf('<select') >= 0);\n"
              "service.signOut();\n"
              "print(host.startPage.indexOf('kvo-login:') >= 0);\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The second line is true for either the loading message or a select element, since the page
    // may be read before or after the list of models has arrived.
    EXPECT_EQ(run.out, "true reader.rob\ntrue\ntrue\n");

    // The run before signed out and this one passes no environment, so signIn() has neither a
    // stored user nor credentials to fall back on.
    run = Run("print(service.signedIn);\ntry { service.signIn(); } catch (e) { print(e); }\n");
    EXPECT_EQ(run.out, "false\nError: The sign-in failed: No credentials for a sign-in without a user: set "
                       "YMR_SIGNON_LOGIN and YMR_SIGNON_PASSWORD.\n")
        << run.err.toStdString();
}

TEST_F(ServicePluginInHost, AnUnreachableServiceLeavesTheHostRunning)
{
    // Set before the host starts, so that its first look at the service already fails. The server
    // still answers, but with 503, and that alone has to count as unreachable.
    Server().AddFault({{"Path", "/dev/heartbeat.py"}, {"Status", 503}});
    const ymrtest::HostRun run =
        Run("print(service.reachable, service.signedIn);\n"
            "try { service.signIn('admin.ann', 'ann-pass'); } catch (e) { print(e); }\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              "false false\n"
              "Error: The service is currently unreachable. Please check your network connection and "
              "try again.\n");
}

TEST_F(ServicePluginInHost, OpeningUpgradesAnOldModelAndDisconnectsItFromTheService)
{
    const QString model = m_dir.filePath("models/Town.sqlite");
    ymrtest::HostRun run =
        Run(QStringLiteral("print(host.models.create({name: 'Town'}, '%1') != null);\n").arg(model));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(run.out, "true\n");
    const QString files = m_dir.filePath("models/Town.files");
    // Returns what git prints, trimmed. A git command that fails gives an empty string, just like
    // a repository without remotes. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    auto git = [&files](const QStringList& arguments) {
        QProcess process;
        process.start("git", QStringList{"-C", files} + arguments);
        EXPECT_TRUE(process.waitForFinished(10000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    git({"init", "-q"});
    // Only writes the address into the repository's configuration; git contacts nothing here.
    git({"remote", "add", "origin",
         "https://" + Server().Host() + "/git/a/0123456789abcdef0123456789abcdef/7/11"});
    // arg() replaces both %1 marks with the path. QDir's forward slashes need no escaping inside
    // the script's quotes.
    const QString open =
        QStringLiteral("print(host.openDocument('%1'), host.activeDocument == '%1');\n").arg(model);

    // A model of the current layout opens as it is.
    run = Run(open);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "true true\n");
    // Also proves that the link was really made, so the empty answer after the upgrade cannot come
    // from a failed git call.
    EXPECT_EQ(git({"remote"}), "origin");

    // One of an older layout (no undo table) is upgraded while it opens, which ends its link.
    ASSERT_TRUE(ymrtest::execSql(model.toStdWString(), "DROP TABLE UndoSteps;"));
    run = Run(open);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "true true\n");
    EXPECT_EQ(git({"remote"}), "");
}

} // namespace
