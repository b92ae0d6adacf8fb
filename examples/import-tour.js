// The import tour, run by scripts/demo after the model tour: imports the Shapefile of buildings
// that scripts/demo made from examples/buildings.geojson into DemoTown (roof heights in feet
// become metres in the model), imports it again unchanged, classifies the buildings by roof
// height and prints the buckets with their counts, then the model JSON with its data source.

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
model.unitSystem = 2; // metres: mapped lengths are converted into them

var mappings = {
    ExternalID: 'code',
    Description: 'name',
    RoofHeight: {expression: 'height_ft', uom: 'ft'}
};

function report(label, r) {
    print(label + ': data sources ' + r.sources + ', inserted ' + r.inserted + ', updated ' + r.updated +
          ', removed ' + r.removed);
    r.messages.forEach(function (m) { print('  message: ' + m); });
    return r;
}

print('Importing ' + shapefile + ' into the class Buildings:');
var first = report('  first import', model.importFile(shapefile, 'Buildings', mappings));
expect('buildings inserted', first.inserted, 16);
var again = report('  unchanged re-import of its data source', model.reimport());
expect('buildings inserted again', again.inserted, 0);
expect('buildings removed', again.removed, 0);

print('Buildings classified by roof height (metres), Jenks natural breaks:');
var buckets = themes.classify(model, 'Buildings', 'RoofHeight', 'jenks', 4);
var total = 0;
buckets.forEach(function (b, i) {
    print('  bucket ' + i + ': ' + b.lower.toFixed(2) + ' .. ' + b.upper.toFixed(2) + ' m, ' + b.count +
          ' buildings, colour ' + JSON.stringify(b.color));
    total += b.count;
});
expect('classified buildings', total, 16);

print('Buildings by roof height, quantiles:');
themes.classify(model, 'Buildings', 'RoofHeight', 'quantile', 4).forEach(function (b, i) {
    print('  bucket ' + i + ': ' + b.lower.toFixed(2) + ' .. ' + b.upper.toFixed(2) + ' m, ' + b.count +
          ' buildings');
});

var json = JSON.parse(model.toJson());
expect('data sources in the model JSON', json.DataSources.length, 1);
print('Model JSON after the import:');
print(model.toJson());
model.close();
