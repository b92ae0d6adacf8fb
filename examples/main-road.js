// The main road, run by scripts/demo once the earlier tours have made DemoTown (buildings
// imported and classified, terrain imported) and nimbra-local runs with the demo's users:
//   1. ada publishes DemoTown to the group "Planning" of the account "Demo City";
//   2. ben, a publisher of that group, downloads it into a folder of his own;
//   3. ada renames the model's description, ben imports two new buildings;
//   4. ben synchronises, then ada, then ben again;
//   5. each side prints what it sees.
// The demo service starts empty on every run, and ben's copy is replaced, so the road can be
// run again.

var group = 1; // "Planning"
var adaPath = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var benFolder = host.userDataFolder + 'ben/';
var benPath = benFolder + 'DemoTown.sqlite';
var newBuildings = host.userDataFolder + 'demo-input/new-buildings.shp';

function check(what, result) {
    if (result.code !== 0) {
        throw new Error(what + ' failed with code 0x' + result.code.toString(16) + ': ' + result.message);
    }
    return result;
}

function expect(what, actual, wanted) {
    if (actual !== wanted) {
        throw new Error(what + ': expected ' + wanted + ', got ' + actual);
    }
    print('  ok: ' + what + ' = ' + actual);
}

// Opens a copy, runs change on it (when given), and closes it again: the flows work on the
// model's files, not on a model the host holds open.
function withModel(path, change) {
    var model = host.models.open(path);
    if (!model) {
        throw new Error('could not open ' + path);
    }
    try {
        return change(model);
    } finally {
        model.close();
    }
}

function show(who, path) {
    withModel(path, function (model) {
        var counts = model.featureCounts();
        print('  ' + who + ' sees: "' + model.description + '", ' + counts.Buildings + ' buildings, ' +
              JSON.parse(model.toJson()).DataSources.length + ' data sources');
    });
}

print('ada publishes DemoTown to the group Planning:');
service.signIn('ada', 'ada-demo-password');
// Publishing and synchronising run through their dialogs, the options answering for the user.
var published = check('publish', service.publishModel(adaPath, {
    dialog: true,
    group: group,
    description: 'The demo town with its buildings and terrain'
}));
var online = published.model;
print('  online model ' + online.id + ' "' + online.name + '" in group ' + online.group + ' of account ' +
      online.account);
service.groupModels({group: group}).forEach(function (m) {
    print('  the group holds: ' + m.id + ' "' + m.name + '", ' + m.diskUsage + ' bytes');
});
service.modelProposals(online).forEach(function (p) {
    print('  proposal ' + p.name + ' at ' + p.modified);
});

print('ben downloads it into ' + benFolder + ':');
service.signIn('ben', 'ben-demo-password');
if (host.models.remove(benPath)) {
    print('  removed the copy of the last run');
}
var downloaded = check('download', service.downloadModel(online, benFolder, 'DemoTown'));
expect('ben\'s copy', downloaded.path, benPath);
show('ben', benPath);

print('Both change their copy:');
withModel(adaPath, function (model) {
    model.description = 'DemoTown, as planned by ada';
    print('  ada changes the description');
});
withModel(benPath, function (model) {
    var r = model.importFile(newBuildings, 'Buildings', {
        ExternalID: 'code',
        Description: 'name',
        RoofHeight: {expression: 'height_ft', uom: 'ft'}
    });
    print('  ben imports ' + r.inserted + ' new buildings');
});

function synchronize(who, login, password, path, description) {
    service.signIn(login, password);
    var r = check(who + '\'s synchronisation', service.synchronizeModel(path, {
        dialog: true,
        publish: ['master'],
        description: description
    }));
    print('  ' + who + ' synchronised: ' + r.added + ' rows added, ' + r.changed + ' changed, ' + r.removed +
          ' removed by the others');
}

print('They synchronise in turn:');
synchronize('ben', 'ben', 'ben-demo-password', benPath, 'Two new buildings');
synchronize('ada', 'ada', 'ada-demo-password', adaPath, 'A new description');
synchronize('ben', 'ben', 'ben-demo-password', benPath, 'Nothing new');

print('What each side sees:');
show('ada', adaPath);
show('ben', benPath);
var ada = withModel(adaPath, function (m) { return [m.description, m.featureCounts().Buildings]; });
var ben = withModel(benPath, function (m) { return [m.description, m.featureCounts().Buildings]; });
expect('both see the same description', ben[0], ada[0]);
expect('both see the same number of buildings', ben[1], ada[1]);
service.signOut();
