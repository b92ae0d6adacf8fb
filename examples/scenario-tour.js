// The scenario tour, run by scripts/demo once the earlier tours have made DemoTown: DemoTown
// becomes the active document, a scenario over the whole town with tiles of 500 m is exported
// to files (the mobile package and the unpacked web folder under demo-output/scenario/) and then
// published into one zip of both packages, whose path the tour prints last ("package: ...") for
// the demo to list. The scenario stays in DemoTown's scenarios for the upload
// (examples/scenario-upload.js).

var town = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var out = host.userDataFolder + 'demo-output/scenario/';

if (!host.openDocument(town)) {
    throw new Error('could not open ' + town);
}
var scenario = new qvne.Scenario();
scenario.TileSize = 500;
scenario.LoD = qvne.Scenario.Medium;
scenario.Description = 'DemoTown: its buildings, city and terrain';

var mobile = out + 'DemoTown.qmsz';
if (!scenario.Preview('DemoTown', mobile, out + 'web/')) {
    throw new Error('the export of DemoTown to files failed (see the log)');
}
print('exported DemoTown to files:');
print('  mobile package: ' + mobile);
print('  web folder:     ' + out + 'web/DemoTown/DemoTown/ (open html/index.html)');

var zip = scenario.Publish('DemoTown', '', 0);
if (!zip) {
    throw new Error('publishing DemoTown failed (see the log)');
}
// Kept with the town, as the Scenarios panel keeps the scenarios a user makes.
if (qvne.ScenarioManager.IsScenario('DemoTown')) {
    qvne.ScenarioManager.DeleteScenario('DemoTown');
}
if (!qvne.ScenarioManager.AddScenario('DemoTown', scenario) || !qvne.ScenarioManager.SaveScenarios()) {
    throw new Error('the scenario DemoTown could not be kept with the town');
}
host.closeDocument();
print('published DemoTown for upload:');
print('package: ' + zip);
