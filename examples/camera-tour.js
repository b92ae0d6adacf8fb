// The camera tour: records a walk through the view of an offscreen camera into a storyboard shot,
// headless. The camera orbits the centre of the scene, zooms in, then flies on; the recording
// becomes a shot of recorded keys, which undo and redo take out of the storyboard and put back.
// Then a storyboard sequence of four poses is played as one smooth camera path, frame by frame,
// pausing two seconds at the second pose.

function fmt(v) {
    return "(" + v[0].toFixed(2) + ", " + v[1].toFixed(2) + ", " + v[2].toFixed(2) + ")";
}

camera.setPose({eye: [0, -200, 60], target: [0, 0, 0], up: [0, 0, 1]});
var start = camera.pose();
print("camera at", fmt(start.eye), "looking at", fmt(start.target));

if (!camera.startRecording("Around the square")) {
    throw new Error("the walk recording did not start");
}
// Pixels of a 1024 x 768 view: press, release, frames, seconds.
var orbit = camera.navigate("orbit", [512, 384], [640, 384], 8, 0.8);
print("orbit:", orbit.length, "frames, eye now", fmt(orbit[orbit.length - 1].eye));
var zoom = camera.navigate("zoom", [512, 384], [560, 384], 5, 0.5);
print("zoom: ", zoom.length, "frames, eye now", fmt(zoom[zoom.length - 1].eye));
var fly = camera.navigate("fly", [512, 384], [512, 250], 10, 1.0);
print("fly:  ", fly.length, "frames, eye now", fmt(fly[fly.length - 1].eye));

var shot = camera.finishRecording();
print("recorded shot \"" + shot.name + "\": type", shot.type, "duration", shot.duration.toFixed(1),
      "s,", shot.keys.length, "keys");
for (var i = 0; i < shot.keys.length; i += 4) {
    var k = shot.keys[i];
    print("  t=" + k.time.toFixed(2) + " s  eye", fmt(k.eye), " target", fmt(k.target));
}
var last = shot.keys[shot.keys.length - 1];
print("  t=" + last.time.toFixed(2) + " s  eye", fmt(last.eye), " target", fmt(last.target));

print("storyboard shots:", camera.shotCount());
camera.undo();
print("after undo:", camera.shotCount());
camera.redo();
print("after redo:", camera.shotCount());

// A flight around the square: the camera flies through the poses on one smooth path; each
// duration is the time to the next pose.
var n = camera.addSequence("Flight", [
    {eye: [0, -200, 60], target: [0, 0, 0], duration: 4},
    {eye: [200, 0, 40], target: [0, 0, 0], duration: 3, pause: 2},
    {eye: [0, 200, 60], target: [0, 0, 10], duration: 3},
    {eye: [-150, 0, 120], target: [0, 0, 0]}], true);
print("storyboard sequence \"Flight\":", n, "shots");
camera.play("Flight");
var frames = camera.runFrames(1000, 25);
print("played", frames.length, "frames at 25 fps (" + frames[frames.length - 1].time.toFixed(2) + " s)");
for (var f = 0; f < frames.length; f += 25) {
    var fr = frames[f];
    print("  t=" + fr.time.toFixed(2) + " s  " + fr.shot + "  eye", fmt(fr.eye), " target", fmt(fr.target));
}
var end = frames[frames.length - 1];
print("  t=" + end.time.toFixed(2) + " s  " + end.shot + "  eye", fmt(end.eye), " target", fmt(end.target));
