// A small viewer of a scenario package: reads "scenario.json" and "metadata.json" beside the
// page's folder and shows the scene's description, its tile grid and its tours. All text from the
// package goes in through textContent, never as markup.
(function () {
  'use strict';

  function byId(id) { return document.getElementById(id); }

  function load(path) {
    return fetch(path).then(function (reply) {
      if (!reply.ok) { throw new Error(path + ': ' + reply.status); }
      return reply.json();
    });
  }

  function fact(list, term, value) {
    var dt = document.createElement('dt');
    var dd = document.createElement('dd');
    dt.textContent = term;
    dd.textContent = value === undefined || value === null ? '' : String(value);
    list.appendChild(dt);
    list.appendChild(dd);
  }

  var palette = ['#6b8e23', '#b5651d', '#4682b4', '#8a2be2', '#c71585', '#2f4f4f'];

  function drawGrid(tiling, home) {
    var canvas = byId('grid');
    var context = canvas.getContext('2d');
    var columns = tiling.Columns || 0, rows = tiling.Rows || 0, size = tiling.TileSize || 1;
    if (!columns || !rows) { return; }
    var scale = Math.min(canvas.width / (columns * size), canvas.height / (rows * size));
    var names = Object.keys(tiling.Layers || {});
    // Package y grows to the north; the canvas grows down.
    function x(v) { return v * scale; }
    function y(v) { return rows * size * scale - v * scale; }
    names.forEach(function (name, k) {
      context.fillStyle = palette[k % palette.length];
      context.globalAlpha = 0.35;
      tiling.Layers[name].forEach(function (tile) {
        context.fillRect(x(tile.Column * size), y((tile.Row + 1) * size), size * scale, size * scale);
      });
    });
    context.globalAlpha = 1;
    context.strokeStyle = '#555';
    for (var c = 0; c <= columns; ++c) {
      context.beginPath(); context.moveTo(x(c * size), y(0)); context.lineTo(x(c * size), y(rows * size)); context.stroke();
    }
    for (var r = 0; r <= rows; ++r) {
      context.beginPath(); context.moveTo(x(0), y(r * size)); context.lineTo(x(columns * size), y(r * size)); context.stroke();
    }
    if (tiling.Max) {
      context.strokeStyle = '#c00';
      context.strokeRect(x(0), y(tiling.Max[1]), tiling.Max[0] * scale, tiling.Max[1] * scale);
    }
    if (home && home.LookAt) {
      context.fillStyle = '#c00';
      context.beginPath();
      context.arc(x(home.LookAt[0]), y(home.LookAt[1]), 5, 0, 2 * Math.PI);
      context.fill();
    }
    byId('grid-caption').textContent = columns + ' x ' + rows + ' tiles of ' + size + ' m';
  }

  function showLayers(tiling, labels) {
    var body = byId('layers').tBodies[0];
    Object.keys(tiling.Layers || {}).forEach(function (name) {
      var tiles = tiling.Layers[name];
      var low = Infinity, high = -Infinity;
      tiles.forEach(function (tile) { low = Math.min(low, tile.MinZ); high = Math.max(high, tile.MaxZ); });
      var row = body.insertRow();
      [name, labels[name] || '', tiles.length,
       tiles.length ? low.toFixed(1) + ' to ' + high.toFixed(1) + ' m' : ''].forEach(function (text) {
        row.insertCell().textContent = String(text);
      });
    });
  }

  function showTours(reelcast) {
    var list = byId('tours');
    ((reelcast && reelcast.Sequences) || []).forEach(function (sequence) {
      var item = document.createElement('li');
      var frames = 0;
      (sequence.Shots || []).forEach(function (shot) { frames += (shot.Cameras || []).length; });
      item.textContent = sequence.Name + ' (' + frames + ' frames' + (sequence.Autoplay ? ', plays at start' : '') + ')';
      list.appendChild(item);
    });
  }

  Promise.all([load('../scenario.json'), load('../metadata.json').catch(function () { return {}; })])
    .then(function (files) {
      var scene = files[0];
      var meta = files[1].Scenario || {};
      document.title = meta.Name || 'Scenario';
      byId('name').textContent = meta.Name || 'Scenario';
      byId('description').textContent = meta.Description || '';
      var facts = byId('facts');
      fact(facts, 'Coordinate system', scene.CS);
      fact(facts, 'Origin', (scene.Origin || []).join(', '));
      fact(facts, 'Created', meta.CreationDate);
      fact(facts, 'Author', meta.CreationAuthor);
      fact(facts, 'Files', meta.Files);
      fact(facts, 'Size', meta.Size === undefined ? '' : meta.Size + ' bytes');
      fact(facts, 'Navigation', scene.TerrainLock ? 'above the terrain' : 'free');
      drawGrid(scene.Tiling || {}, scene.Home);
      showLayers(scene.Tiling || {}, scene.LayerLabels || {});
      showTours(scene.Reelcast);
    })
    .catch(function (error) {
      byId('status').textContent = 'The scenario could not be read: ' + error.message;
    });
})();
