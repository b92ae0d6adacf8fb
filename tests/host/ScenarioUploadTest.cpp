// A scenario uploaded the way a script drives the user's road: ymr-host runs headless against
// nimbra-local, the script selects the scenario in the Scenarios panel, runs the panel's Publish
// command and answers the publish dialog, then lists the group through "Manage Online
// Scenarios". A failed upload, an unanswered dialog and an unknown command are script errors;
// the host never waits for a user.

#include "HostRun.h"
#include "support/NimbraLocal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The script: errors of each step are caught and reported, so one run shows them all.
const char* const kUploadScript = R"JS(
var report = {errors: []};
function attempt(what, step) {
    try { step(); } catch (e) { report.errors.push(what + ': ' + e.message); }
}
service.signIn('pia.publisher', 'pia-pass');
var town = host.userDataFolder + '/Quay/Quay.sqlite';
if (!host.models.create({name: 'Quay', modelCS: 'LL84', boundary: [8.532, 47.367, 8.548, 47.377]}, town)) throw new Error('no model');
if (!host.openDocument(town)) throw new Error('no document');
var scenario = new qvne.Scenario();
scenario.TileSize = 500;
qvne.ScenarioManager.AddScenario('Quay Walk', scenario);
qvne.ScenarioManager.SaveScenarios();
host.closeDocument();
host.openDocument(town);

attempt('unknown', function () { host.runCommand('Scenarios.NoSuchThing'); });
host.answerDialogs({});
attempt('unanswered', function () { host.runCommand('Scenarios.ActionManager'); });

host.runCommand('Scenarios.Action');
var table = host.window('ScenarioExplorer').findChild('twScenarios');
report.panel = host.itemTexts(table).map(function (row) { return row[0]; });
table.selectRow(report.panel.indexOf('Quay Walk'));
var finished = 0;
host.answerDialogs({
    PublishScenarioDialog: function (dialog) {
        dialog.findChild('pbPublish').click();
        if (dialog.visible) throw new Error('the upload failed');
    },
    UploadFinishedDialog: function (dialog) { ++finished; dialog.close(); },
    ScenarioManagerDialog: function (dialog) {
        report.online = host.itemTexts(dialog.findChild('twScenarios')).map(function (row) { return row[0]; });
        dialog.close();
    }
});
// The service refuses the first upload (the test's fault), takes the second.
attempt('refused', function () { host.runCommand('ScenarioExplorer/actionPublish'); });
attempt('upload', function () { host.runCommand('ScenarioExplorer/actionPublish'); });
attempt('list', function () { host.runCommand('Scenarios.ActionManager'); });
// Online already (as after a host killed once the package was sent): replaced after a Yes.
var questions = [];
host.answerDialogs({
    PublishScenarioDialog: function (dialog) { dialog.findChild('pbPublish').click(); },
    UploadFinishedDialog: function (dialog) { ++finished; dialog.close(); },
    QMessageBox: function (box) { questions.push(box.windowTitle); return 'Yes'; }
});
attempt('replace', function () { host.runCommand('ScenarioExplorer/actionPublish'); });
report.questions = questions;
report.finished = finished;
print(JSON.stringify(report));
)JS";

TEST(ScenarioUploadInHost, PublishesThroughTheAnsweredDialogAndListsTheGroup)
{
    ymrtest::NimbraLocal server(QStringLiteral(YMR_SOURCE_DIR "/tests/data/nimbra_local/mainroad.json"));
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();
    server.AddFault({{"Method", "PUT"}, {"Path", "/api/*"}, {"Status", 503}, {"Body", "busy"}, {"Count", 1}});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHost", server.Host());
        settings.setValue("ShowTestingMenu", true);
        settings.setValue("HelixidConsumerKey", "test-consumer");
        settings.setValue("HelixidConsumerSecret", "test-consumer-secret");
    }
    const ymrtest::HostRun run = ymrtest::runHostScript(dir.path(), kUploadScript, 180000);
    ASSERT_EQ(0, run.exitCode) << run.err.toStdString();
    const QJsonObject report = run.LastJson();
    ASSERT_FALSE(report.isEmpty()) << run.out.toStdString() << "\n" << run.err.toStdString();

    QStringList errors;
    for (const QJsonValue& e : report["errors"].toArray()) {
        errors << e.toString();
    }
    ASSERT_EQ(3, errors.size()) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith("unknown: runCommand: there is no command \"Scenarios.NoSuchThing\""))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains("no answer for the dialog ScenarioManagerDialog"))
        << errors[1].toStdString();
    // The service's refusal reaches the script with the message box that tells it.
    EXPECT_TRUE(errors[2].startsWith("refused: ") && errors[2].contains("the upload failed") &&
                errors[2].contains("\"Publish Scenario Failed\": Service error: "))
        << errors[2].toStdString();

    EXPECT_EQ(QJsonArray{"Quay Walk"}, report["panel"].toArray());
    EXPECT_EQ(QJsonArray{"Quay Walk"}, report["online"].toArray());
    EXPECT_EQ(QJsonArray{"Scenario Exists"}, report["questions"].toArray());
    EXPECT_EQ(2, report["finished"].toInt());
}

} // namespace
