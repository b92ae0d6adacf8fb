// The raster tour, run by scripts/demo after the import tour: imports the elevation grid and the
// relief image that scripts/demo made with GDAL (examples/spot-heights.geojson and
// examples/relief-colours.txt) into DemoTown, as terrain heights and as a terrain texture
// clipped to the town, and prints the tiles of both.

function expect(what, actual, wanted) {
    if (actual !== wanted) {
        throw new Error(what + ': expected ' + wanted + ', got ' + actual);
    }
    print('  ok: ' + what + ' = ' + actual);
}

function report(label, r) {
    print(label + ': data sources ' + r.sources + ', inserted ' + r.inserted + ', removed ' + r.removed);
    r.messages.forEach(function (m) { print('  message: ' + m); });
    return r;
}

var path = host.userDataFolder + 'DemoTown/DemoTown.sqlite';
var input = host.userDataFolder + 'demo-input/';
var model = host.models.open(path);
if (!model) {
    throw new Error('could not open ' + path);
}
// The tours before this one have added their own data sources to DemoTown.
var sourcesBefore = JSON.parse(model.toJson()).DataSources.length;

print('Importing the elevation grid ' + input + 'dem.tif (3000 x 2400 cells) as terrain heights:');
var heights = report('  import', model.importFile(input + 'dem.tif', 'TerrainSurfaces'));
expect('height tiles', heights.inserted, 4);
model.terrainTiles('TerrainSurfaces').forEach(function (t) {
    print('  ' + t.uri + ': ' + t.cellsX + ' x ' + t.cellsY + ' cells, heights ' + t.minZ.toFixed(1) + ' .. ' +
          t.maxZ.toFixed(1) + ' m');
});

print('Importing the relief image ' + input + 'relief.tif as terrain texture, clipped to the town:');
var textures = report('  import', model.importFile(input + 'relief.tif', 'TerrainTextures'));
expect('texture tiles', textures.inserted, 1);
model.terrainTiles('TerrainTextures').forEach(function (t) {
    print('  ' + t.uri + ': ' + t.cellsX + ' x ' + t.cellsY + ' cells (DXT-compressed with MIP maps)');
});

var json = JSON.parse(model.toJson());
expect('data sources added to the model JSON', json.DataSources.length - sourcesBefore, 2);
model.close();
