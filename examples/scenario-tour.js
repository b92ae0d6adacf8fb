// The scenario tour, run by scripts/demo once the earlier tours have made DemoTown: DemoTown
// becomes the active document, a storyboard of its timeline flies over the town for 3 s with one
// caption, and a scenario over the whole town with tiles of 500 m, which plays that storyboard as
// its tour when it opens, is exported to files (the mobile package and the unpacked web folder
// under demo-output/scenario/) and then published into one zip of both packages, whose path the
// tour prints last ("package: ...") for the demo to list and check. The scenario upload
// (examples/scenario-upload.js) makes the same scenario in the Scenarios panel, as a user does;
// the storyboard lives only as long as this run's document.

var town = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var out = host.userDataFolder + 'demo-output/scenario/';

// The generation layers of the town: what a scenario's tiles are made of, one tile file per
// layer and tile, named by the layer's prefix. The ground layer (terrain and its texture) also
// gives the ground image and the height field.
var model = host.models.open(town);
if (!model) {
    throw new Error('could not open ' + town);
}
var layers = [['Ground', 'TerrainSurfaces;TerrainTextures', 'Ground'], ['Buildings', 'Buildings', 'Buildings'],
              ['Trees', 'Trees', 'Trees']];
print('layers of DemoTown:');
layers.forEach(function (l) {
    model.addLayer(l[0], l[1], l[2]);
    print('  ' + l[0] + ' (' + l[1] + '), tile files ' + l[2] + '_row_column.sff');
});
model.close();

if (!host.openDocument(town)) {
    throw new Error('could not open ' + town);
}
var scenario = new qvne.Scenario();
scenario.TileSize = 500;
scenario.LoD = qvne.Scenario.Medium;
scenario.Description = 'DemoTown: its buildings, city and terrain';

// The tour: from the south-west to the south-east of the town, looking at its centre on the hill
// (points in the town's longitude, latitude and height), fading in from black.
var tour = host.timeline.addStoryboard({
    name: 'Over DemoTown',
    cameras: [{time: 0, eye: [8.530, 47.360, 1000], lookAt: [8.540, 47.372, 450]},
              {time: 1.5, eye: [8.540, 47.358, 900], lookAt: [8.540, 47.372, 450]},
              {time: 3, eye: [8.550, 47.360, 1000], lookAt: [8.540, 47.372, 450]}],
    captions: [{text: 'Welcome to DemoTown', start: 0.5, duration: 2, anchor: 'bottom', inTransition: 'fade',
                inDuration: 0.5, outTransition: 'fade', outDuration: 0.5, font: {size: 24, bold: true}}],
    fade: {color: 'black', seconds: 0.5}
});
scenario.Storyboards = [tour];
scenario.AutoplayStoryboard = tour;
print('tour: storyboard ' + tour + ' of the timeline, "' + host.timeline.names()[tour] +
      '", 3 s with one caption, played when the scenario opens');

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
if (scenario.ResourcesLeftOut.length > 0) {
    throw new Error('DemoTown was published without ' + scenario.ResourcesLeftOut.join(', '));
}
host.closeDocument();
print('published DemoTown for upload:');
print('package: ' + zip);
