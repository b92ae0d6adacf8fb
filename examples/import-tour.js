// The import tour, run by scripts/demo after the model tour: imports the Shapefile of buildings
// that scripts/demo made from examples/buildings.geojson into DemoTown, twice, and prints the
// counts and the model JSON with its new data source.

function expect(what, actual, wanted) {
    if (actual !== wanted) {
        throw new Error(what + ': expected ' + wanted + ', got ' + actual);
    }
    print('  ok: ' + what + ' = ' + actual);
}

var path = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var shapefile = host.userDataFolder + 'demo-input/buildings.shp';
var model = host.models.open(path);
if (!model) {
    throw new Error('could not open ' + path);
}

print('Importing ' + shapefile + ' into the class Buildings:');
var first = model.importFile(shapefile, 'Buildings');
print('  data sources: ' + first.sources + ', inserted: ' + first.inserted + ', updated: ' + first.updated +
      ', removed: ' + first.removed);
first.messages.forEach(function (m) { print('  message: ' + m); });
expect('buildings inserted', first.inserted, 3);

var json = JSON.parse(model.toJson());
expect('data sources in the model JSON', json.DataSources.length, 1);
print('Model JSON after the import:');
print(model.toJson());
model.close();
