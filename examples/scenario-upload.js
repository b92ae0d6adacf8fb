// The scenario upload, run by scripts/demo once nimbra-local runs with the demo's users and the
// scenario tour has made DemoTown's tour: ada opens DemoTown, makes the scenario DemoTown in the
// Scenarios panel (the whole town, tiles of 500 m, the tour played when it opens), publishes it
// to her group "Planning" through the publish dialog, then lists the group's online scenarios
// through "Manage Online Scenarios". The host answers the dialogs with the functions below in
// place of a user; the editor, the upload and the listing are the plug-in's own. Any failure
// throws, so the demo stops.

var town = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var name = 'DemoTown';

function indexOfName(rows) {
    for (var i = 0; i < rows.length; ++i) {
        if (rows[i][0] === name) {
            return i;
        }
    }
    return -1;
}

service.signIn('ada', 'ada-demo-password');
if (!host.openDocument(town)) {
    throw new Error('could not open ' + town);
}
// The timeline lives with the open document only: the tour that the scenario kept (storyboard 0)
// is made again, as the scenario tour made it, so that the uploaded packages carry it.
if (host.timeline.count() === 0) {
    host.timeline.addStoryboard({
        name: 'Over DemoTown',
        cameras: [{time: 0, eye: [8.530, 47.360, 1000], lookAt: [8.540, 47.372, 450]},
                  {time: 1.5, eye: [8.540, 47.358, 900], lookAt: [8.540, 47.372, 450]},
                  {time: 3, eye: [8.550, 47.360, 1000], lookAt: [8.540, 47.372, 450]}],
        captions: [{text: 'Welcome to DemoTown', start: 0.5, duration: 2, anchor: 'bottom', inTransition: 'fade',
                    inDuration: 0.5, outTransition: 'fade', outDuration: 0.5, font: {size: 24, bold: true}}],
        fade: {color: 'black', seconds: 0.5}
    });
}
host.runCommand('Scenarios.Action');
var panel = host.window('ScenarioExplorer');
var table = panel.findChild('twScenarios');
// A scenario of that name from an earlier run goes first, as a user would remove it.
if (indexOfName(host.itemTexts(table)) >= 0) {
    table.selectRow(indexOfName(host.itemTexts(table)));
    host.answerDialogs({QMessageBox: function () { return 'Yes'; }});
    host.runCommand('ScenarioExplorer/actionRemove');
}
host.answerDialogs({
    ScenarioEditor: function (editor) {
        editor.findChild('leName').text = name;
        editor.findChild('teDescription').plainText = 'DemoTown: its buildings, city and terrain';
        editor.findChild('cbEntireModel').checked = true;
        editor.findChild('dsbTileSize').value = 500;
        editor.findChild('cbLOD').currentIndex = 1; // medium
        var tours = editor.findChild('lwSequences');
        var listed = host.itemTexts(tours).map(function (r) { return r[0]; });
        var at = listed.indexOf('Over DemoTown');
        if (at < 0) {
            throw new Error('the editor lists no tour "Over DemoTown" (' + listed.join(', ') + ')');
        }
        host.setItemChecked(tours, at, 0, true);
        var autoplay = editor.findChild('cmbAutoPlay');
        autoplay.currentText = 'Over DemoTown';
        if (autoplay.currentText !== 'Over DemoTown') {
            throw new Error('the tour cannot be chosen to play first');
        }
        editor.accept();
        if (editor.visible) {
            throw new Error('the editor did not take the scenario ' + name);
        }
    }
});
host.runCommand('ScenarioExplorer/actionAdd');
var row = indexOfName(host.itemTexts(table));
if (row < 0) {
    throw new Error('the Scenarios panel does not list ' + name);
}
print('ada made the scenario ' + name + ' in the Scenarios panel: the whole town, tiles of 500 m, its tour');
table.selectRow(row);

var links = '';
var online = [];
host.answerDialogs({
    PublishScenarioDialog: function (dialog) {
        var groups = dialog.findChild('cbPublishTo');
        for (var i = 0; i < groups.count; ++i) {
            groups.currentIndex = i;
            if (groups.currentText.indexOf('Planning') === 0) {
                break;
            }
        }
        if (groups.currentText.indexOf('Planning') !== 0) {
            throw new Error('ada cannot publish to the group Planning');
        }
        dialog.findChild('pteDescription').plainText = 'DemoTown: its buildings, city and terrain';
        print('ada publishes the scenario ' + name + ' to ' + groups.currentText + ':');
        dialog.findChild('pbPublish').click();
        // A failed upload leaves the dialog open for the user (the reason is in the log).
        if (dialog.visible) {
            throw new Error('the upload of ' + name + ' failed (see the log)');
        }
    },
    UploadFinishedDialog: function (dialog) {
        links = dialog.findChild('tlLinks').text;
        dialog.close();
    },
    ScenarioManagerDialog: function (dialog) {
        print('  the group: ' + dialog.findChild('cbGroups').currentText);
        online = host.itemTexts(dialog.findChild('twScenarios'));
        dialog.close();
    }
});
host.runCommand('ScenarioExplorer/actionPublish');
if (!links) {
    throw new Error('the upload of ' + name + ' did not finish');
}
// The finished dialog's links: an invitation e-mail and the scenario's page in a browser.
var page = /<a href='([^']*)'>[^<]*<\/a>\s*$/.exec(links);
print('  uploaded; its page: ' + (page ? page[1].replace(/&amp;/g, '&') : links));

print('the online scenarios of the group Planning:');
host.runCommand('Scenarios.ActionManager');
host.answerDialogs(null);
online.forEach(function (scenario) {
    print('  ' + scenario[0] + ', ' + scenario[1] + ', published ' + scenario[3] + ' by ' + scenario[4]);
});
if (indexOfName(online) < 0) {
    throw new Error(name + ' is not listed online');
}
print('listed online: ' + name);
host.closeDocument();
service.signOut();
