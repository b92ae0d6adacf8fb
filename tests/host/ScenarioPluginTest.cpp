// The scenario plug-in in the real host program: found in the host's folder, started, its ribbon
// button shown, stopped at exit.

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ScenarioPluginInHost, LoadsFromTheHostsFolderAndShowsItsButton)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceEnabled", false);
    }
    QFile script(dir.filePath("script.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("print(host.ribbonCommands('ID_Tab_Present').join(','));\n");
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(YMR_HOST_EXE), {"--settings", dir.filePath("host.ini"), "--data",
                                              dir.filePath("data"), "--script", script.fileName()});
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    EXPECT_EQ(0, host.exitCode()) << err.toStdString();
    EXPECT_TRUE(out.contains("Scenarios.Action")) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(err.contains("YMR_Scenario")) << err.toStdString();
}

} // namespace
