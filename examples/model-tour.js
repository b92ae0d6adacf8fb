// A tour of one city model, run by scripts/demo:
//   ymr-host --script examples/model-tour.js
// Creates the model "DemoTown" under the user's data folder (replacing an earlier one), sets
// its properties and reads them back, closes it, opens it again and shows what is on disk.

var folder = host.userDataFolder + 'DemoTown/';
var path = folder + 'DemoTown.sqlite';

// The town's extent in longitude and latitude (the model's own coordinate system, LL84).
var extent = [8.5310, 47.3660, 8.5490, 47.3780];

function expect(what, actual, expected) {
    var a = JSON.stringify(actual), e = JSON.stringify(expected);
    if (a !== e) {
        throw new Error(what + ' reads back ' + a + ', expected ' + e);
    }
    print('  ' + what + ': ' + a);
}

if (host.models.isOpen(path)) {
    throw new Error(path + ' is open already');
}
if (host.models.remove(path)) {
    print('Removed the earlier DemoTown at ' + path);
}

var model = host.models.create({
    name: 'DemoTown',
    description: 'A small town for the model tour',
    modelCS: 'LL84',
    userCS: 'LL84',
    boundary: extent
}, path);
if (!model) {
    throw new Error('could not create ' + path + ' (the log above says why)');
}
print('Created ' + model.name + ' at ' + model.uri);

print('Setting its properties:');
model.description = 'DemoTown: old town, harbour and the hill above them';
model.userCS = 'UTM84-32N';
model.unitSystem = 5; // feet
model.generationTime = '2024-06-01T09:30:00';
model.boundary = [8.5320, 47.3670, 8.5480, 47.3770];
expect('description', model.description, 'DemoTown: old town, harbour and the hill above them');
expect('user coordinate system', model.userCS, 'UTM84-32N');
expect('unit system', model.unitSystem, 5);
expect('generation time', model.generationTime, '2024-06-01T09:30:00');
expect('boundary', model.boundary, [8.5320, 47.3670, 8.5480, 47.3770]);

model.close();
if (host.models.isOpen(path)) {
    throw new Error('DemoTown is still open after close()');
}
print('Closed it.');

model = host.models.open(path);
if (!model) {
    throw new Error('could not open ' + path + ' again (the log above says why)');
}
print('Opened it again:');
print('  name:                   ' + model.name);
print('  model database:         ' + model.uri);
print('  data folder:            ' + model.dataFolder);
print('  unversioned folder:     ' + model.unverDataFolder);
print('  styles folder:          ' + model.stylesFolder);
print('  skies folder:           ' + model.skiesFolder);
print('  temp folder:            ' + model.tempFolder);
print('  description:            ' + model.description);
print('  user coordinate system: ' + model.userCS);
print('  unit system:            ' + model.unitSystem);
print('  generation time:        ' + model.generationTime);
print('  boundary:               ' + JSON.stringify(model.boundary));
print('  sky type, texture:      ' + model.skyType + ', ' + model.skyTexture);
print('  size on disk:           ' + model.bytesOnDisk + ' bytes');
expect('description after reopening', model.description,
       'DemoTown: old town, harbour and the hill above them');
expect('generation time after reopening', model.generationTime, '2024-06-01T09:30:00');
model.close();

// The model JSON: the model's description with its data sources (one per import). The import
// kinds arrive with the importers; until then the list is empty.
model = host.models.open(path);
if (!model) {
    throw new Error('could not open ' + path + ' for its model JSON');
}
var modelJson = JSON.parse(model.toJson());
expect('model JSON name', modelJson.Name, 'DemoTown');
expect('model JSON data sources', modelJson.DataSources.length, 0);
print('Model JSON:');
print(model.toJson());
expect('import of its own model JSON', model.importFromJson(model.toJson()), true);
model.close();
