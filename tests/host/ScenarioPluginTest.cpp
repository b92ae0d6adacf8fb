// The scenario plug-in in the real host program: found in the host's folder, started, its ribbon
// button shown, stopped at exit.

#include <QDir>
#include <QFile>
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

// A user's road with a model that was never published: a scenario made in the Scenarios panel
// (the editor answered, a storyboard ticked as a click does), saved, and the document closed. A
// model without a repository is a normal state: nothing of it is an error. Before, saving and
// closing logged "No git repository at ..." as errors.
const char* const kPanelScript = R"JS(
var town = host.userDataFolder + '/Quay/Quay.sqlite';
if (!host.models.create({name: 'Quay', modelCS: 'LL84', boundary: [8.532, 47.367, 8.548, 47.377]}, town)) throw new Error('no model');
if (!host.openDocument(town)) throw new Error('no document');
host.timeline.addStoryboard({name: 'Tour', cameras: [{time: 0, eye: [8.53, 47.36, 900], lookAt: [8.54, 47.372, 450]}]});
host.runCommand('Scenarios.Action');
var report = {};
host.answerDialogs({
    ScenarioEditor: function (editor) {
        editor.findChild('leName').text = 'Quay Walk';
        editor.findChild('cbEntireModel').checked = true;
        var tours = editor.findChild('lwSequences');
        try { host.setItemChecked(tours, 5, 0, true); } catch (e) { report.refused = e.message; }
        host.setItemChecked(tours, 0, 0, true);
        var autoplay = editor.findChild('cmbAutoPlay');
        autoplay.currentText = 'Tour';
        report.autoplay = autoplay.currentIndex;
        editor.accept();
    }
});
host.runCommand('ScenarioExplorer/actionAdd');
report.rows = host.itemTexts(host.window('ScenarioExplorer').findChild('twScenarios')).map(function (r) { return r[0]; });
host.closeDocument();
print(JSON.stringify(report));
)JS";

TEST(ScenarioPluginInHost, AScenarioOfAnUnpublishedModelIsMadeSavedAndClosedWithoutErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceEnabled", false);
    }
    QFile script(dir.filePath("panel.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kPanelScript);
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TMPDIR", dir.filePath("tmp"));
    QDir().mkpath(dir.filePath("tmp"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(YMR_HOST_EXE), {"--settings", dir.filePath("host.ini"), "--data",
                                              dir.filePath("data"), "--script", script.fileName()});
    ASSERT_TRUE(host.waitForFinished(120000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    ASSERT_EQ(0, host.exitCode()) << err.toStdString();
    EXPECT_TRUE(out.contains("\"rows\":[\"Quay Walk\"]")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"autoplay\":1"))
        << "the ticked storyboard can play first: " << out.toStdString();
    EXPECT_TRUE(out.contains("no cell with a check box at row 5")) << out.toStdString();
    EXPECT_FALSE(err.contains("ERROR")) << err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Quay/Quay.files/Unversioned/Scenarios.json")));
}

} // namespace
