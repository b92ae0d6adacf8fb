// The coordinate-system tour, run by scripts/demo after the import tour. scripts/demo made two
// Shapefiles of the sixteen buildings of examples/buildings.geojson with ogr2ogr: one in the
// Swiss national grid (LV95, EPSG:2056, with its .prj), one in the same grid with its .prj
// removed. DemoTown's model is in longitude and latitude (LL84).
//  - The national grid is recognised from the .prj, and the buildings land where they were in
//    the GeoJSON (longitude and latitude, through PROJ).
//  - The file without a coordinate system is not imported: the provider and the import say
//    why and what to set. Given the coordinate system, it imports.

function expect(what, ok) {
    if (!ok) {
        throw new Error('unexpected: ' + what);
    }
    print('  ok: ' + what);
}

function report(label, r) {
    print(label + ': ' + r.sources + ' data source(s) imported, ' + r.inserted + ' buildings inserted');
    r.messages.forEach(function (m) { print('  message: ' + m); });
    r.results.forEach(function (s) {
        print('  ' + s.name + ': source coordinate system ' + (s.sourceCoordSys || '(none)') + ', ' +
              (s.ok ? 'imported ' + s.inserted + ' buildings, extent in the model ' +
                          s.extent.map(function (v) { return v.toFixed(6); }).join(', ')
                    : 'not imported'));
    });
    return r;
}

// The buildings' extent in the GeoJSON (longitude, latitude).
function sourceExtent() {
    return [8.539, 47.369, 8.5462, 47.3747];
}

var input = host.userDataFolder + 'demo-input/';
var model = host.models.open(host.userDataFolder + 'DemoTown/DemoTown.sqlite');
if (!model) {
    throw new Error('could not open DemoTown');
}
print('DemoTown\'s model database is in ' + JSON.parse(model.toJson()).CoordSys +
      ' (longitude and latitude); its user coordinate system is ' + model.userCS + '.');

print('A source in the Swiss national grid (LV95) with its .prj:');
var grid = report('  import', model.importFile(input + 'buildings-lv95.shp', 'Buildings', {ExternalID: 'code'}));
expect('the grid is recognised as EPSG:2056', grid.results[0].sourceCoordSys === 'EPSG:2056');
expect('16 buildings imported', grid.inserted === 16);

print('The same source without a .prj:');
var bare = report('  import', model.importFile(input + 'buildings-noprj.shp', 'Buildings', {ExternalID: 'code'}));
expect('nothing imported', bare.sources === 0 && bare.inserted === 0);
expect('the import says the coordinate system is missing and what to set',
       bare.results[0].error.indexOf('has no coordinate system') >= 0);

print('Told that it is in LV95 (the provider still notes what the file lacks), the same file imports:');
var told = report('  import', model.importFile(input + 'buildings-noprj.shp', 'Buildings', {ExternalID: 'code'},
                                               {sourceCoordSys: 'EPSG:2056'}));
expect('16 buildings imported', told.inserted === 16);

print('Both land where the buildings are in longitude and latitude (within a millionth of a degree; ' +
      'the GeoJSON extent is ' + sourceExtent().join(', ') + '):');
[grid, told].forEach(function (r) {
    var e = r.results[0].extent;
    var near = e.every(function (v, i) { return Math.abs(v - sourceExtent()[i]) < 1e-6; });
    expect(r.results[0].name + ' at ' + e.map(function (v) { return v.toFixed(6); }).join(', '), near);
});
model.close();
