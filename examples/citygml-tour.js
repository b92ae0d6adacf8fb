// The CityGML tour, run by scripts/demo after the import tour: imports the small CityGML city
// that examples/write-city.sh wrote (houses, trees and the ground of a TIN relief) into
// DemoTown. The file is converted once into a model exchange file; each of its tables becomes
// one data source in the class its kind calls for. Prints the imported classes and counts.

function expect(what, actual, wanted) {
    if (actual !== wanted) {
        throw new Error(what + ': expected ' + wanted + ', got ' + actual);
    }
    print('  ok: ' + what + ' = ' + actual);
}

var path = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var city = host.userDataFolder + 'demo-input/city.gml';
var model = host.models.open(path);
if (!model) {
    throw new Error('could not open ' + path);
}

var before = model.featureCounts();
function added(counts, name) {
    return (counts[name] || 0) - (before[name] || 0);
}

print('Importing the CityGML city ' + city + ':');
var result = model.importFile(city, '', {}, {provider: 'CityGML'});
result.results.forEach(function (r) {
    print('  ' + r.name + ' -> ' + r.targetClass + ': ' + r.inserted + ' inserted' + (r.ok ? '' : ', failed: ' + r.error));
});
result.messages.forEach(function (m) { print('  message: ' + m); });
expect('data sources imported', result.sources, 3);

print('Feature classes of DemoTown and their features:');
var counts = model.featureCounts();
Object.keys(counts).forEach(function (name) { print('  ' + name + ': ' + counts[name]); });
expect('houses added to the buildings', added(counts, 'Buildings'), 12);
expect('trees added', added(counts, 'Trees'), 3);
expect('terrain surfaces added', added(counts, 'TerrainSurfaces'), 1);

print('Imported again, unchanged (the converted file is reused):');
var again = model.reimport();
print('  inserted ' + again.inserted + ', updated ' + again.updated + ', removed ' + again.removed);
expect('nothing new', again.inserted, 0);
model.close();
