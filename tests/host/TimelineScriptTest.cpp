// Storyboards made through host.timeline in the real host program: refused option sets say what is
// wrong and add nothing; a valid one is listed by the scenario editor's storyboard page, and a
// scenario that selects it publishes it as a tour. The package is read back with unzip, its
// JSON with Qt's parser and its thumbnail with QImage.

#include "HostRun.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Builds storyboards in a single host run and checks them at each stage up to the published
// package. The script gathers its findings in one report object and prints it as JSON at the end;
// the test below parses that and compares it field by field. refused() records the error message
// of a rejected call, or 'added' if the call went through. Order matters in the script: the first
// refusal needs no document to be open, the count is taken before any valid storyboard is added,
// and the dialog handler is set before the command that opens the editor.
const char* const kTimelineScript = R"JS(
var report = {refused: {}};
function refused(name, options) {
    try { host.timeline.addStoryboard(options); report.refused[name] = 'added'; }
    catch (e) { report.refused[name] = e.message; }
}
var key0 = {time: 0, eye: [8.530, 47.360, 900], lookAt: [8.540, 47.372, 450]};
var key1 = {time: 1.5, eye: [8.540, 47.358, 850], lookAt: [8.540, 47.372, 450]};
var key2 = {time: 3, eye: [8.550, 47.360, 700], lookAt: [8.540, 47.372, 450]};
refused('no document', {name: 'Early', cameras: [key0]});

var town = host.userDataFolder + '/Quay/Quay.sqlite';
if (!host.models.create({name: 'Quay', modelCS: 'LL84', boundary: [8.532, 47.367, 8.548, 47.377]}, town)) throw new Error('no model');
if (!host.openDocument(town)) throw new Error('no document');
// Stored and opened again, so that the Scenarios panel lists it.
var stored = new qvne.Scenario();
stored.TileSize = 500;
qvne.ScenarioManager.AddScenario('Quay Tour', stored);
qvne.ScenarioManager.SaveScenarios();
host.closeDocument();
host.openDocument(town);

refused('unknown key', {name: 'T', cameras: [key0], speed: 2});
refused('unknown camera key', {name: 'T', cameras: [{time: 0, eye: [0, 0, 9], lookAt: [1, 0, 0], fov: 40}]});
refused('no name', {cameras: [key0]});
refused('no cameras', {name: 'T', cameras: []});
refused('not finite', {name: 'T', cameras: [{time: 0, eye: [NaN, 47.36, 900], lookAt: [8.54, 47.372, 450]}]});
refused('infinite time', {name: 'T', cameras: [{time: Infinity, eye: [8.53, 47.36, 900], lookAt: [8.54, 47.372, 450]}]});
refused('negative duration', {name: 'T', duration: -1, cameras: [key0]});
refused('short duration', {name: 'T', duration: 2, cameras: [key0, key1, key2]});
refused('keys out of order', {name: 'T', cameras: [key0, key2, key1]});
refused('looks nowhere', {name: 'T', cameras: [{time: 0, eye: [8.53, 47.36, 900], lookAt: [8.53, 47.36, 900]}]});
refused('negative caption start', {name: 'T', cameras: [key0, key2], captions: [{text: 'x', start: -1}]});
refused('caption without text', {name: 'T', cameras: [key0, key2], captions: [{start: 1}]});
refused('unknown anchor', {name: 'T', cameras: [key0, key2], captions: [{text: 'x', anchor: 'middle'}]});
refused('bad colour', {name: 'T', cameras: [key0, key2], captions: [{text: 'x', font: {color: 'red'}}]});
refused('long fade', {name: 'T', cameras: [key0, key2], fade: {color: 'black', seconds: 2}});
report.countAfterRefusals = host.timeline.count();

var spare = host.timeline.addStoryboard({name: 'Spare', cameras: [key0]});
var tour = host.timeline.addStoryboard({
    name: 'Quay Flight', cameras: [key0, key1, key2],
    captions: [{text: 'Quay & <Pier>', start: 0.5, duration: 2, anchor: 'top', inTransition: 'fade', inDuration: 0.5,
                font: {family: 'Arial', size: 20, color: '#ffcc00', bold: true}}],
    fade: {color: 'white', seconds: 0.5}
});
report.indexes = [spare, tour];
report.removedSpare = host.timeline.remove(spare);
report.removedAgain = host.timeline.remove(5);
tour = host.timeline.names().indexOf('Quay Flight');
report.names = host.timeline.names();

var scenario = qvne.ScenarioManager.GetScenario('Quay Tour');
scenario.Storyboards = [tour];
scenario.AutoplayStoryboard = tour;

// The storyboard page of the scenario editor, as a user opens it from the Scenarios panel.
host.runCommand('Scenarios.Action');
var table = host.window('ScenarioExplorer').findChild('twScenarios');
table.selectRow(host.itemTexts(table).map(function (row) { return row[0]; }).indexOf('Quay Tour'));
host.answerDialogs({
    ScenarioEditor: function (editor) {
        report.page = host.itemTexts(editor.findChild('lwSequences')).map(function (row) { return row[0]; });
        report.autoplay = editor.findChild('cmbAutoPlay').currentText;
        editor.reject();
    }
});
host.runCommand('ScenarioExplorer/actionEdit');
host.answerDialogs(null);

report.zip = scenario.Publish('Quay Tour', '', 0);
print(JSON.stringify(report));
)JS";

// One entry of a zip file as unzip reads it; empty when there is none.
QByteArray unzipped(const QString& zip, const QString& entry)
{
    // With -p unzip writes only the entry's bytes to standard output, so they can be taken as they
    // are. It exits with a non-zero code when the entry is not found, which becomes an empty array
    // that the callers' checks then catch.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    unzip.waitForFinished(60000);
    return unzip.exitCode() == 0 ? unzip.readAllStandardOutput() : QByteArray();
}

TEST(TimelineScriptInHost, StoryboardMadeByScriptIsListedAndPublishedAsATour)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The braces end the object's life here, which writes host.ini before the host reads it.
        QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("ServiceEnabled", false);
        // The script keeps its scenario through the store's script object, a testing tool.
        settings.setValue("ShowTestingMenu", true);
    }
    const ymrtest::HostRun run = ymrtest::runHostScript(dir.path(), kTimelineScript, 180000);
    ASSERT_EQ(0, run.exitCode) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject report = run.LastJson();
    // The script's report has at least its "refused" member, so an empty object means that no
    // report could be read.
    ASSERT_FALSE(report.isEmpty()) << run.out.toStdString() << "\n" << run.err.toStdString();

    const QJsonObject refusals = report["refused"].toObject();
    // Each name is the one the script gave to refused(), and each message is only the beginning of
    // the expected text. The times in them follow from the keys at 0, 1.5 and 3 s: a duration of 2
    // s ends before the key at 3 s; in the order 0, 3, 1.5 the key at index 2 comes too early; and
    // without a duration the storyboard lasts 3 s, so a fade of 2 s exceeds the 1.5 s allowed.
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"no document", "addStoryboard: no document is open"},
        {"unknown key", "addStoryboard: unknown key \"speed\""},
        {"unknown camera key", "addStoryboard.cameras[0]: unknown key \"fov\""},
        {"no name", "addStoryboard.name: a storyboard needs a name"},
        {"no cameras", "addStoryboard.cameras: at least one camera key is needed"},
        {"not finite", "addStoryboard.cameras[0].eye: must be an array of 3 finite numbers"},
        {"infinite time", "addStoryboard.cameras[0].time: must be a finite number"},
        {"negative duration", "addStoryboard.duration: must not be negative"},
        {"short duration", "addStoryboard.duration: the last camera key (3 s) lies after the end"},
        {"keys out of order", "addStoryboard.cameras[2].time: must be later than the key before (3 s)"},
        {"looks nowhere", "addStoryboard.cameras[0]: the camera looks nowhere"},
        {"negative caption start", "addStoryboard.captions[0].start: must not be negative"},
        {"caption without text", "addStoryboard.captions[0]: \"text\" is missing"},
        {"unknown anchor", "addStoryboard.captions[0].anchor: must be one of topLeft"},
        {"bad colour", "addStoryboard.captions[0].font.color: must be \"#rrggbb\""},
        {"long fade", "addStoryboard.fade.seconds: at most half the storyboard's duration (1.5 s)"},
    };
    // Catches a refusal added to the script without a row here. The reverse, a row without a
    // refusal, fails in the loop, since a missing member reads as an empty string.
    EXPECT_EQ(int(std::size(cases)), refusals.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = refusals[c.name].toString();
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    }
    EXPECT_EQ(0, report["countAfterRefusals"].toInt()) << "a refused options adds nothing";

    // 'Spare' gets index 0 and 'Quay Flight' 1. Removing 0 leaves one storyboard, so remove(5)
    // finds nothing and returns false. The remaining one moves to index 0, which is why the script
    // looks its index up again by name before giving it to the scenario.
    EXPECT_EQ((QJsonArray{0, 1}), report["indexes"].toArray());
    EXPECT_TRUE(report["removedSpare"].toBool());
    EXPECT_FALSE(report["removedAgain"].toBool());
    EXPECT_EQ(QJsonArray{"Quay Flight"}, report["names"].toArray());
    EXPECT_EQ(QJsonArray{"Quay Flight"}, report["page"].toArray());
    EXPECT_EQ("Quay Flight", report["autoplay"].toString()) << "checked and chosen as the autoplay tour";

    const QString zip = report["zip"].toString();
    ASSERT_FALSE(zip.isEmpty()) << run.err.toStdString();
    // The published zip holds a second zip. unzip needs a file to read, so the inner one is first
    // stored in the temporary folder, and the block closes it so that all its bytes are on disk
    // before it is read.
    const QString mobile = dir.filePath("iOS.qmsz");
    {
        QFile inner(mobile);
        ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
        inner.write(unzipped(zip, "iOS.qmsz"));
    }
    const QJsonObject info = QJsonDocument::fromJson(unzipped(mobile, "scenario.json")).object();
    ASSERT_FALSE(info.isEmpty());
    const QJsonArray sequences = info["Reelcast"].toObject()["Sequences"].toArray();
    // A missing member anywhere along the path reads as an empty array, so this check also covers
    // the objects above it.
    ASSERT_EQ(1, sequences.size());
    const QJsonObject tour = sequences[0].toObject();
    EXPECT_EQ("Quay Flight", tour["Name"].toString());
    EXPECT_TRUE(tour["Autoplay"].toBool());
    // Fatal, because this path is used below to fetch the picture.
    ASSERT_EQ("Reelcast/Storyboard_001/thumbnail.png", tour["Thumbnail"].toString());

    // 3 s at 10 frames per second, the clock summed in single precision: t = 0 to 2.9999993.
    const QJsonArray cameras = tour["Shots"].toArray()[0].toObject()["Cameras"].toArray();
    // Frame i lies at about i / 10 s, so frames 0, 15 and 30 fall on the keys at 0, 1.5 and 3 s.
    // The last frame exists only because the summed clock stays just below 3 s.
    ASSERT_EQ(31, cameras.size());
    // Heights above the ellipsoid survive the way through the globe into the package's UTM frame
    // (its origin at height 0): the keys' 900 m and 700 m, and the midway key's 850 m.
    const double origin = info["Origin"].toArray()[2].toDouble();
    EXPECT_NEAR(900.0, cameras[0].toArray()[2].toDouble() + origin, 0.5);
    EXPECT_NEAR(850.0, cameras[15].toArray()[2].toDouble() + origin, 0.5);
    EXPECT_NEAR(700.0, cameras[30].toArray()[2].toDouble() + origin, 0.5);
    EXPECT_NEAR(450.0, cameras[15].toArray()[8].toDouble() + origin, 0.5) << "look-at height";
    // A white fade in over the first half second: opacity in the top byte, colour below it.
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(cameras[0].toArray()[9].toDouble()));
    EXPECT_EQ(0u, static_cast<uint32_t>(cameras[10].toArray()[9].toDouble())) << "clear after 0.5 s";

    const QJsonArray captions = tour["Captions"].toArray();
    ASSERT_EQ(1, captions.size());
    const QJsonObject caption = captions[0].toObject();
    // The caption is published as markup, so the script's 'Quay & <Pier>' must arrive escaped or
    // its <Pier> would be taken for a tag. Only parts of the text are compared, which leaves the
    // surrounding markup free to change.
    EXPECT_TRUE(caption["Text"].toString().contains("Quay &amp; &lt;Pier&gt;"))
        << caption["Text"].toString().toStdString();
    EXPECT_TRUE(caption["Text"].toString().contains("color:#ffcc00"));
    EXPECT_EQ(1, caption["Anchor"].toInt()) << "top";
    EXPECT_DOUBLE_EQ(0.5, caption["Start"].toDouble());

    // The thumbnail's path is relative to a folder named after the package's RevGuid, while
    // scenario.json lies at the top of the archive.
    const QString data = "data/" + info["RevGuid"].toString() + "/";
    const QImage thumbnail = QImage::fromData(unzipped(mobile, data + tour["Thumbnail"].toString()), "PNG");
    // Also fails when the entry is missing or is no PNG, since the image is then null and its size
    // is 0 by 0.
    EXPECT_EQ(QSize(192, 144), thumbnail.size());
}

} // namespace
