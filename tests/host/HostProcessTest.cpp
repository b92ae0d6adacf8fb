// Runs the built ymr-host with --script, the way the demo does.

#include "HostRun.h"
#include "QtPrinters.h"
#include "TestPlugins.h"

#include "host/HeadlessPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ymrtest::HostRun;

// Starts the built host as a child process and judges it by its exit code, its two outputs and the
// files it leaves behind. Each test writes its script into a temporary folder of its own, and
// RunHost gives the host its settings and data in that same folder, so that what a script creates
// turns up under "data". The last test also calls wantsOffscreenPlatform directly, which covers
// the choice of platform without starting a host for each combination.
class HostProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The file is closed, and so flushed, when f goes out of scope, before the caller can start
    // the host on it. The name is fixed, so a second call in one test replaces the first script.
    QString writeScript(const QString& code)
    {
        const QString path = m_dir.filePath("script.js");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(code.toUtf8());
        return path;
    }

    HostRun RunHost(const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        // A host still running after 60000 ms fails the expectation inside runHost and comes back
        // with exit code -1.
        return ymrtest::runHost(m_dir.path(), arguments, environment, 60000);
    }

    QTemporaryDir m_dir;
};

TEST_F(HostProcessTest, ScriptCreatesAModelBetweenPluginStartAndStop)
{
    const QString plugins = m_dir.filePath("plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    ASSERT_TRUE(ymrtest::copyTestPlugins({"PluginAlpha", "PluginNoEntry"}, plugins));
    const QString calls = ymrtest::recordPluginCallsIn(m_dir.path());

    const QString script = writeScript("var path = host.userDataFolder + 'Demo/Demo.sqlite';\n"
                                       "var config = {description: 'from a script', userCS: 'UTM84-32N'};\n"
                                       "var m = host.models.create(config, path);\n"
                                       "m.unitSystem = 4;\n"
                                       "print(m.name, m.description, m.userCS, m.unitSystem);\n"
                                       "m.close();\n");
    const HostRun run = RunHost({"--plugins", plugins, "--script", script});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The config gives no name, so "Demo" comes from the database file.
    EXPECT_EQ(run.out, "Demo from a script UTM84-32N 4\n");
    EXPECT_TRUE(QFileInfo(m_dir.filePath("data/Demo/Demo.sqlite")).isFile());
    // A plug-in without an entry is reported but does not fail the run: the exit code above is
    // still 0.
    EXPECT_TRUE(run.err.contains("Host\\PluginLoader: plug-in has no entry")) << run.err.toStdString();
    EXPECT_EQ(ymrtest::recordedCalls(calls), QStringList({"PluginAlpha 0", "PluginAlpha 1"}));
}

TEST_F(HostProcessTest, UncaughtExceptionExitsWithOneAndNamesTheLine)
{
    const QString script = writeScript("print('before');\n\nundefinedFunction();\nprint('after');\n");
    const HostRun run = RunHost({"--no-plugins", "--script", script});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "before\n");
    EXPECT_TRUE(run.err.contains(script + ":3: ReferenceError")) << run.err.toStdString();
}

TEST_F(HostProcessTest, MissingScriptAndBadOptionsFail)
{
    const HostRun missing = RunHost({"--no-plugins", "--script", m_dir.filePath("none.js")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("cannot read the script")) << missing.err.toStdString();

    const HostRun unknown = RunHost({"--frobnicate"});
    // Bad options end with 2, which tells them apart from the 1 of a script that fails or cannot
    // be read.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("frobnicate")) << unknown.err.toStdString();
}

TEST_F(HostProcessTest, ScriptRunsWithoutADisplayOnTheOffscreenPlatform)
{
    // A platform or display set on the machine running the tests would otherwise decide the
    // outcome.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        bare.remove(v);
    }
    const HostRun run = RunHost({"--no-plugins", "--script", writeScript("print('ran');\n")}, bare);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "ran\n");

    // Offscreen is expected just when a script is run, no display is set and no platform is named;
    // each later row changes one of these.
    struct Case
    {
        const char* name;
        QStringList arguments;
        QStringList environment; // NAME=value
        bool offscreen;
    } cases[] = {
        {"script, no display", {"ymr-host", "--script", "a.js"}, {}, true},
        {"script on X", {"ymr-host", "--script", "a.js"}, {"DISPLAY=:0"}, false},
        {"script on Wayland", {"ymr-host", "--script", "a.js"}, {"WAYLAND_DISPLAY=wayland-0"}, false},
        {"platform named in the environment",
         {"ymr-host", "--script", "a.js"},
         {"QT_QPA_PLATFORM=vnc"},
         false},
        {"platform named on the command line",
         {"ymr-host", "-platform", "vnc", "--script", "a.js"},
         {},
         false},
        {"window without a display", {"ymr-host"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty, so the machine's own DISPLAY cannot reach the cases.
        QProcessEnvironment environment;
        for (const QString& e : c.environment) {
            // Splits at the first '=': "DISPLAY=:0" gives the name "DISPLAY" and the value ":0".
            environment.insert(e.section('=', 0, 0), e.section('=', 1));
        }
        EXPECT_EQ(ymr::host::wantsOffscreenPlatform(c.arguments, environment), c.offscreen);
    }
}

} // namespace
