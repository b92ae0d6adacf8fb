#pragma once
// The guards that make an OgrSandbox hold whatever a source names: once installed (the first
// sandbox does it), GDAL's drivers that reach servers (those opened by a connection prefix such
// as "PG:" or "WFS:", and the web map and coverage services) take nothing on a blocked thread,
// also when a local file such as a VRT opens them, and every virtual file system that the rule of
// remote locations calls remote (/vsicurl/, /vsis3/ ...; URLs of every extension) refuses every
// call there. Each refusal is noted with the sandbox. Other threads are not touched.

namespace fdo {

// Registers GDAL's drivers and installs the guards, once per process; thread-safe.
void InstallOgrNetworkGuards();

} // namespace fdo
