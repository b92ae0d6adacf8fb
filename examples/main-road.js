// The main road, run by scripts/demo once the earlier tours have made DemoTown (buildings
// imported and classified, terrain imported) and nimbra-local runs with the demo's users. Everything
// goes through the ribbon's commands and the dialogs they open, the script answering each dialog
// as a user would (host.answerDialogs) and printing its title and the lines a user reads there:
//   1. ada logs in ("Login...") and publishes DemoTown with "Publish Model..." to her group
//      "Planning" of the account "Demo City";
//   2. ben logs in and downloads it from "Online Models..." into his model folder;
//   3. ada changes the model's description, ben imports two new buildings;
//   4. ben, ada and ben again synchronise with "Synchronize Model...": after each synchronisation
//      both sides' dialogs show master published and with nothing left to publish;
//   5. each side prints what it sees, and both must see the same town.
// The demo service starts empty on every run, and ben's copy is replaced, so the road can be
// run again.

var planning = 'Planning';
var adaPath = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var benFolder = host.userDataFolder + 'ben/';
var benPath = benFolder + 'DemoTown.sqlite';
var newBuildings = host.userDataFolder + 'demo-input/new-buildings.shp';
var users = {ada: 'ada-demo-password', ben: 'ben-demo-password'};

function expect(what, actual, wanted) {
    if (actual !== wanted) {
        throw new Error(what + ': expected ' + wanted + ', got ' + actual);
    }
    print('  ok: ' + what + ' = ' + actual);
}

// Prints a dialog's title and the lines given, indented.
function shows(dialog, lines) {
    print('  [' + dialog.windowTitle + ']');
    lines.forEach(function (line) {
        print('    ' + line);
    });
}

// A message box: printed, then answered with OK.
function okBox(box) {
    shows(box, [box.text]);
    return 'OK';
}

// Runs a ribbon command with the answers given (message boxes answered OK unless given).
function run(command, answers) {
    if (!answers.QMessageBox) {
        answers.QMessageBox = okBox;
    }
    host.answerDialogs(answers);
    try {
        host.runCommand(command);
    } finally {
        host.answerDialogs(null);
    }
}

function enabledCommands() {
    return host.ribbonCommands('ID_Tab_Collaborate').filter(function (id) {
        return host.commandEnabled(id);
    }).map(function (id) {
        return id.replace('ID_Collaborate_', '');
    }).join(' ');
}

function logIn(login) {
    run('ID_Collaborate_LogIn', {
        LoginDialog: function (dialog) {
            shows(dialog, ['User name: ' + login, 'Password: (typed)']);
            dialog.findChild('loginName').text = login;
            dialog.findChild('password').text = users[login];
            return 'OK';
        }
    });
    print('  the ribbon offers: ' + enabledCommands());
}

function logOut() {
    run('ID_Collaborate_LogOut', {});
}

// Opens a copy, runs change on it, and closes it again: the model changes on its files, the way
// another program would change it, not in the open document.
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

function seen(path) {
    return withModel(path, function (model) {
        return {
            description: model.description,
            buildings: model.featureCounts().Buildings,
            sources: JSON.parse(model.toJson()).DataSources.length
        };
    });
}

function show(who, path) {
    var town = seen(path);
    print('  ' + who + ' sees: "' + town.description + '", ' + town.buildings + ' buildings, ' + town.sources +
          ' data sources');
}

function open(path) {
    if (!host.openDocument(path)) {
        throw new Error('could not open ' + path);
    }
}

// The rows of the synchronise dialog as a user reads them: proposal, online and local dates with
// what their icons say, and the "Publish Updates" box.
function syncRows(dialog) {
    var table = dialog.findChild('tableWidgetSyncManagement');
    var tips = host.itemTexts(table, 'toolTip');
    return host.itemTexts(table).map(function (row, i) {
        return row[0] + ' | online ' + row[1] + ' (' + tips[i][1] + ') | local ' + row[2] + ' (' + tips[i][2] +
               ')' + (row[3] ? ' | publish ' + row[3] : '');
    });
}

// Opens "Synchronize Model..." on the open model: prints what it shows; with a description,
// synchronises (the ticked proposals go up with it); then closes it. Gives the rows shown first.
function synchronizeDialog(description) {
    var rows = [];
    run('ID_Collaborate_Sync', {
        SynchronizeModelDialog: function (dialog) {
            rows = syncRows(dialog);
            shows(dialog, ['Group: ' + dialog.findChild('labelServiceName').text].concat(rows));
            if (!description) {
                return 'Close';
            }
            dialog.findChild('description').plainText = description;
            print('    Description: ' + description);
            // The dialog stays open after a synchronisation, as for a user, who then closes it.
            dialog.findChild('pushButtonSync').click();
            return 'Close';
        }
    });
    return rows;
}

// master is published (an online date); online it is up to date unless the other side has
// synchronised since this side last did (incoming: the service then holds commits this copy has not
// fetched); and, unless this side still holds a change of its own that it has not synchronised yet
// (pending), it has nothing left to publish.
function checkMaster(who, rows, pending, incoming) {
    var master = rows.filter(function (row) {
        return row.indexOf('master | ') === 0;
    })[0];
    var published = master && master.indexOf('Not published') < 0;
    var online = master && (master.indexOf('Online updates to fetch') >= 0) === incoming;
    var local = master && master.indexOf('[x]') < 0 && master.indexOf('Local updates') < 0;
    if (!published || !online || (!pending && !local)) {
        throw new Error(who + '\'s dialog does not show master as expected: ' + master);
    }
    print('  ok: ' + who + '\'s dialog shows master published' +
          (incoming ? ', with the other side\'s synchronisation to fetch' : ' and up to date online') +
          (pending && !local ? ', and ' + who + '\'s own change still to synchronise' : ''));
}

// One synchronisation by who, then both sides look at their dialogs; otherPending: the other side
// still holds a change it has not synchronised yet; sends: who has changes to send, which the
// other side then sees online.
function synchronize(who, path, description, otherPending, sends) {
    print(who + ' synchronises:');
    logIn(who);
    open(path);
    synchronizeDialog(description);
    checkMaster(who, synchronizeDialog(), false, false);
    host.closeDocument();
    logOut();
    var other = who === 'ada' ? 'ben' : 'ada';
    print('  ' + other + ' looks at the model:');
    logIn(other);
    open(other === 'ada' ? adaPath : benPath);
    checkMaster(other, synchronizeDialog(), otherPending, sends);
    host.closeDocument();
    logOut();
}

// 1. ada publishes.
print('ada publishes DemoTown to the group Planning:');
logIn('ada');
open(adaPath);
print('  the ribbon offers: ' + enabledCommands());
run('ID_Collaborate_Publish', {
    PublishModelDialog: function (dialog) {
        var groups = dialog.findChild('comboBoxGroup');
        for (var i = 0; i < groups.count; ++i) {
            groups.currentIndex = i;
            if (groups.currentText.indexOf(planning) === 0) {
                break;
            }
        }
        if (groups.currentText.indexOf(planning) !== 0) {
            throw new Error('ada cannot publish to the group ' + planning);
        }
        var notes = 'The demo town with its buildings and terrain';
        dialog.findChild('publishingNotes').plainText = notes;
        shows(dialog, ['Model Name: ' + dialog.findChild('labelModelName').text, 'Group: ' + groups.currentText,
                       'Select Proposals: ' + host.itemTexts(dialog.findChild('proposalListWidget')).join(', '),
                       'Publishing Notes: ' + notes,
                       'Send notes to group: ' + (dialog.findChild('checkBoxSendNotes').checked ? 'yes' : 'no')]);
        return 'Publish';
    }
});
print('  the ribbon offers: ' + enabledCommands());
expect('Publish Model... after the publish', host.commandEnabled('ID_Collaborate_Publish'), false);
expect('Synchronize Model... after the publish', host.commandEnabled('ID_Collaborate_Sync'), true);
checkMaster('ada', synchronizeDialog(), false, false);
host.closeDocument();
logOut();

// 2. ben downloads.
print('ben downloads it from Online Models:');
if (host.models.remove(benPath)) {
    print('  removed the copy of the last run');
}
logIn('ben');
run('ID_Collaborate_Models', {
    ManageModelsDialog: function (dialog) {
        // The list arrives while the dialog is open; it is disabled until then.
        for (var waited = 0; !dialog.enabled && waited < 200; ++waited) {
            host.processEvents(100);
        }
        var tree = dialog.findChild('modelTree');
        var models = host.itemTexts(tree).map(function (row) {
            return row[0];
        });
        shows(dialog, ['Group: ' + dialog.findChild('comboBoxGroup').currentText].concat(models));
        var town = models.filter(function (name) {
            return name.indexOf('DemoTown (') === 0;
        })[0];
        if (!town || !host.selectItem(tree, [town])) {
            throw new Error('Online Models does not list DemoTown');
        }
        print('    selected: ' + town);
        dialog.findChild('toolButtonDownload').click();
    },
    SaveAsCityDialog: function (dialog) {
        shows(dialog, ['Name: ' + dialog.findChild('name').text, 'Location: ' + dialog.findChild('location').text]);
        return 'OK';
    }
});
expect('ben\'s copy', host.activeDocument, benPath);
show('ben', benPath);
host.closeDocument();
logOut();

// 3. Both change their copy.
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

// 4. They synchronise in turn.
// ada's new description waits for her own synchronisation.
synchronize('ben', benPath, 'Two new buildings', true, true);
synchronize('ada', adaPath, 'A new description', false, true);
synchronize('ben', benPath, 'Nothing new', false, false);

// 5. What each side sees.
print('What each side sees:');
show('ada', adaPath);
show('ben', benPath);
var ada = seen(adaPath);
var ben = seen(benPath);
expect('both see the same description', ben.description, ada.description);
expect('both see the same number of buildings', ben.buildings, ada.buildings);
