// The export tour, run by scripts/demo after the import tour: exports DemoTown's buildings to an
// FBX file and the whole town to a model exchange file, then reads both back: the FBX file with
// the 3D model reader, the exchange file by importing it into a new model, DemoTownExchange.

function expect(what, actual, wanted) {
    if (actual !== wanted) {
        throw new Error(what + ': expected ' + wanted + ', got ' + actual);
    }
    print('  ok: ' + what + ' = ' + actual);
}

var folder = host.userDataFolder + 'demo-output/';
var model = host.models.open(host.userDataFolder + 'DemoTown/DemoTown.sqlite');
if (!model) {
    throw new Error('could not open DemoTown');
}
var counts = model.featureCounts();
print('DemoTown holds ' + JSON.stringify(counts));

var fbx = folder + 'DemoTown-buildings.fbx';
print('Exporting the buildings inside the town boundary to ' + fbx);
var exported = model.exportFbx(fbx, model.boundary, 'Buildings');
if (!exported) {
    throw new Error('the FBX export failed (the log above says why)');
}
print('  exported with offset [' + exported.offset.map(function (v) { return v.toFixed(3); }) + '] in ' +
      exported.coordinateSystem.definition + ', ' + exported.upAxis + ' up; side file ' + exported.sideFile);
exported.leftOut.forEach(function (line) { print('  left out: ' + line); });
var read = model.readModelFile(fbx);
if (!read) {
    throw new Error('the FBX file cannot be read back');
}
print('  read back: ' + read.triangles + ' triangles, from [' + read.min.map(function (v) { return v.toFixed(1); }) +
      '] to [' + read.max.map(function (v) { return v.toFixed(1); }) + '] (around the boundary\'s centre)');
print('  the file carries: up axis ' + read.upAxis + ', offset [' + [read.georeference.OffsetX,
      read.georeference.OffsetY, read.georeference.OffsetZ].map(function (v) { return v.toFixed(3); }) +
      '], coordinate system ' + read.georeference.CoordinateSystem);
expect('FBX has triangles', read.triangles > 0, true);
expect('the file says Z is up', read.upAxis, 'Z');
expect('the file carries the offset the export gave', read.georeference.OffsetX, exported.offset[0]);
expect('buildings stand upright (heights above the ground)', read.min[2] >= 0 && read.max[2] > 0, true);

var qmx = folder + 'DemoTown.qmx';
print('Exporting the town inside its boundary to ' + qmx);
var exchange = model.exportQmx(qmx, model.boundary);
if (!exchange) {
    throw new Error('the model exchange export failed (the log above says why)');
}
exchange.leftOut.forEach(function (line) { print('  left out: ' + line); });
model.close();

var copyPath = host.userDataFolder + 'DemoTownExchange/DemoTownExchange.sqlite';
host.models.remove(copyPath);
var copy = host.models.create({name: 'DemoTownExchange', modelCS: 'LL84'}, copyPath);
if (!copy) {
    throw new Error('could not create ' + copyPath);
}
var result = copy.importFile(qmx, '');
result.results.forEach(function (r) {
    print('  read back ' + r.name + ' into ' + r.targetClass + ': ' + (r.ok ? r.inserted + ' features' : r.error));
});
var copied = copy.featureCounts();
print('DemoTownExchange holds ' + JSON.stringify(copied));
expect('buildings read back', copied.Buildings, counts.Buildings);
copy.close();
