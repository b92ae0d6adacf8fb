// The scenario plug-in in the real host program: found in the host's folder, started, its ribbon
// button shown, stopped at exit.

#include "HostRun.h"

#include <QFile>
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
    const ymrtest::HostRun run = ymrtest::runHostScript(
        dir.path(), "print(host.ribbonCommands('ID_Tab_Present').join(','));\n", 60000);
    EXPECT_EQ(0, run.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Scenarios.Action")) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("YMR_Scenario")) << run.err.toStdString();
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
    const ymrtest::HostRun run = ymrtest::runHostScript(dir.path(), kPanelScript, 120000);
    ASSERT_EQ(0, run.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\"rows\":[\"Quay Walk\"]")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\"autoplay\":1"))
        << "the ticked storyboard can play first: " << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("no cell with a check box at row 5")) << run.out.toStdString();
    EXPECT_FALSE(run.err.contains("ERROR")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Quay/Quay.files/Unversioned/Scenarios.json")));
}

} // namespace
