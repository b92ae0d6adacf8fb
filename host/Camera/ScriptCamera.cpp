/*
 * Gives scripts a camera, gestures, walk recording and storyboard playback without a window. The
 * constructor wires one storyboard to the view, renderer, shot editor and undo queue, and makes
 * the library read its time from a frame clock held here. Gestures from navigate pass through the
 * view to the storyboard's walk recorder, between startRecording and finishRecording or
 * cancelRecording. For playback, addSequence builds the shots, play starts them, and runFrames
 * moves the clock, the view and the storyboard on together. Bad arguments are mostly raised as
 * script errors.
 */
#include "host/Camera/ScriptCamera.h"

#include "host/Camera/HostShotEditor.h"
#include "host/Camera/OffscreenRenderer.h"
#include "host/Camera/OffscreenView.h"

#include "VireoYMR/Core/Animation/Stopwatch.h"
#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Storyboard/AddSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/AddShotCommand.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <cmath>
#include <map>

namespace ymr::host {

namespace {

// The key that ties recordings together: startRecording looks the sequence up by this name or
// creates it, and shotCount counts its shots.
const wchar_t* const kWalks = L"Walks";

// Keys must be lower case, since navigate lowers the script's gesture name before looking it up.
const std::map<QString, int> kGestures = {
    {QStringLiteral("pan"), Vireo::Operation::Pan},
    {QStringLiteral("orbit"), Vireo::Operation::Orbit},
    {QStringLiteral("look"), Vireo::Operation::Look},
    {QStringLiteral("fly"), Vireo::Operation::Fly},
    {QStringLiteral("dolly"), Vireo::Operation::Dolly},
    {QStringLiteral("zoom"), Vireo::Operation::Zoom},
    {QStringLiteral("zoom2d"), Vireo::Operation::Zoom2D},
    {QStringLiteral("height"), Vireo::Operation::Height},
    {QStringLiteral("slide"), Vireo::Operation::Slide},
    {QStringLiteral("roll"), Vireo::Operation::Roll},
};

QScriptValue toScript(QScriptEngine* engine, const Vireo::Vector3& v)
{
    QScriptValue a = engine->newArray(3);
    a.setProperty(0, v.x);
    a.setProperty(1, v.y);
    a.setProperty(2, v.z);
    return a;
}

// Takes an array of exactly three finite numbers. An entry that is not a number converts to NaN
// and fails the last check, but out has been written by then, so callers pass a pose they can
// throw away.
bool fromScript(const QScriptValue& value, Vireo::Vector3& out)
{
    if (!value.isArray() || value.property(QStringLiteral("length")).toInt32() != 3) {
        return false;
    }
    out = Vireo::Vector3(value.property(0).toNumber(), value.property(1).toNumber(),
                         value.property(2).toNumber());
    return out.IsFinite();
}

// The view's frame clock (seconds), which runFrames advances.
double g_frameTime = 0.0;
// A plain function, because that is what the stopwatch is given as its time source. The time it
// returns stands still between calls of runFrames, so no motion progresses on its own.
double frameClock()
{
    return g_frameTime;
}

// Null counts as given, so a null "up" is refused as a bad vector and does not fall back to the
// default.
bool isGiven(const QScriptValue& value)
{
    return value.isValid() && !value.isUndefined();
}

// eye and target (required) and up (optional) of a script pose into pose.
bool poseFromScript(const QScriptValue& value, Vireo::CameraPose& pose)
{
    if (!fromScript(value.property(QStringLiteral("eye")), pose.eye) ||
        !fromScript(value.property(QStringLiteral("target")), pose.target)) {
        return false;
    }
    const QScriptValue up = value.property(QStringLiteral("up"));
    return !isGiven(up) || fromScript(up, pose.up);
}

bool pointFromScript(const QScriptValue& value, Vireo::PixelPoint& out)
{
    if (!value.isArray() || value.property(QStringLiteral("length")).toInt32() != 2) {
        return false;
    }
    // Fractions are cut off, so [10.9, 5] becomes pixel (10, 5).
    out = Vireo::PixelPoint{value.property(0).toInt32(), value.property(1).toInt32()};
    return true;
}

} // namespace

ScriptCamera::ScriptCamera(QObject* parent)
    : QObject(parent), m_view(std::make_unique<OffscreenView>(1024, 768)),
      m_renderer(std::make_unique<OffscreenRenderer>()), m_editor(std::make_unique<HostShotEditor>()),
      m_undo(std::make_unique<Vireo::UndoQueue>()), m_storyboard(std::make_unique<Vireo::Storyboard>())
{
    // The storyboard gets plain pointers to parts this object owns, so those parts have to outlive
    // it; the destructor's order relies on that.
    m_storyboard->SetCameraController(m_view.get());
    m_storyboard->SetRenderer(m_renderer.get());
    m_storyboard->SetShotEditor(m_editor.get());
    m_storyboard->SetUndoQueue(m_undo.get());
    m_storyboard->SetViewportSize(m_view->Width(), m_view->Height());
    m_storyboard->AddModel(new Vireo::StoryboardModel());
    // A whole second to start from: frame times are then exact sums of whole frames, so a move of
    // whole frames ends on its last frame whatever the clock read at start.
    g_frameTime = std::floor(Vireo::Stopwatch::Now());
    Vireo::Stopwatch::SetTimeSource(&frameClock);
}

ScriptCamera::~ScriptCamera()
{
    Vireo::Stopwatch::SetTimeSource(nullptr);
    // The panel goes first: its recorder and icons refer to the view and the renderer, and the
    // queue's commands may own shots the panel's editor still points at.
    m_storyboard.reset();
    m_undo.reset();
}

QScriptValue ScriptCamera::toScript(const Vireo::CameraPose& pose)
{
    // The engine comes from the running script call, so this works only while a script is calling
    // in.
    QScriptEngine* e = engine();
    QScriptValue o = e->newObject();
    // The namespace is spelled out because the member function toScript hides the free one of the
    // same name.
    o.setProperty(QStringLiteral("eye"), ymr::host::toScript(e, pose.eye));
    o.setProperty(QStringLiteral("target"), ymr::host::toScript(e, pose.target));
    o.setProperty(QStringLiteral("up"), ymr::host::toScript(e, pose.up));
    o.setProperty(QStringLiteral("pivot"), ymr::host::toScript(e, pose.pivot));
    o.setProperty(QStringLiteral("projection"),
                  pose.IsParallel() ? QStringLiteral("parallel") : QStringLiteral("perspective"));
    o.setProperty(QStringLiteral("viewWidth"), pose.viewWidth);
    o.setProperty(QStringLiteral("viewHeight"), pose.viewHeight);
    return o;
}

void ScriptCamera::setPose(const QScriptValue& value)
{
    // Works on a copy, so an error below leaves the view's camera as it was, and values the script
    // leaves out keep their present setting.
    Vireo::CameraPose pose = *m_view->GetCamera();
    if (!poseFromScript(value, pose)) {
        context()->throwError(
            QStringLiteral("setPose: eye and target (and up, when given) must be arrays of three numbers"));
        return;
    }
    // Without a pivot of its own, the pose turns about its target.
    pose.pivot = pose.target;
    const QScriptValue pivot = value.property(QStringLiteral("pivot"));
    if (pivot.isValid() && !pivot.isUndefined() && !fromScript(pivot, pose.pivot)) {
        context()->throwError(QStringLiteral("setPose: pivot must be an array of three numbers"));
        return;
    }
    const QScriptValue projection = value.property(QStringLiteral("projection"));
    if (projection.isString()) {
        // Exactly "parallel" selects the parallel projection; any other string clears it, and a
        // missing one keeps the current projection.
        pose.projection =
            projection.toString() == QLatin1String("parallel") ? Vireo::CameraPose::kParallel : 0;
    }
    // The fifth letter tells the two names apart: W for viewWidth, H for viewHeight.
    for (const char* name : {"viewWidth", "viewHeight"}) {
        const QScriptValue extent = value.property(QLatin1String(name));
        if (extent.isNumber()) {
            (name[4] == 'W' ? pose.viewWidth : pose.viewHeight) = extent.toNumber();
        }
    }
    m_view->SetCamera(pose);
}

QScriptValue ScriptCamera::pose()
{
    return toScript(*m_view->GetCamera());
}

QScriptValue ScriptCamera::navigate(const QString& gesture, const QScriptValue& from, const QScriptValue& to,
                                    int frames, double seconds)
{
    const auto kind = kGestures.find(gesture.toLower());
    if (kind == kGestures.end()) {
        return context()->throwError(QStringLiteral("navigate: unknown gesture '%1'").arg(gesture));
    }
    Vireo::PixelPoint a;
    Vireo::PixelPoint b;
    if (!pointFromScript(from, a) || !pointFromScript(to, b)) {
        return context()->throwError(QStringLiteral("navigate: from and to must be [x, y] pixel positions"));
    }
    // Written as a negated comparison so that NaN is refused too. A time of 0 is allowed and gives
    // frames of zero length.
    if (frames < 1 || !(seconds >= 0.0)) {
        return context()->throwError(
            QStringLiteral("navigate: give at least one frame and a time of 0 s or more"));
    }
    // The walk recorder listens as the observer, which is how a scripted gesture gets into a
    // running recording; Drive also accepts null here.
    const std::vector<Vireo::CameraPose> poses =
        m_view->Drive(kind->second, a, b, frames, seconds, m_storyboard->GetWalkRecorder());
    // The storyboard catches up once after the whole gesture, not after each frame.
    m_storyboard->Update(true);
    QScriptValue result = engine()->newArray(uint(poses.size()));
    for (size_t i = 0; i < poses.size(); ++i) {
        result.setProperty(quint32(i), toScript(poses[i]));
    }
    return result;
}

bool ScriptCamera::startRecording(const QString& name)
{
    if (m_storyboard->IsWalkRecording()) {
        return false;
    }
    Vireo::StoryboardModel* model = m_storyboard->GetModel();
    // The shot starts from the current camera, so a walk begins where the last setPose or gesture
    // left the view.
    auto* shot = new Vireo::Shot(*m_view->GetCamera());
    shot->name = name.toStdWString();
    // The same undoable edits as adding a shot on the panel: performed, then pushed as done.
    if (Vireo::Sequence* walks = model->FindSequence(kWalks)) {
        walks->AppendShot(shot);
        m_undo->Push(new Vireo::AddShotCommand(m_storyboard.get(), walks, shot), false);
    } else {
        auto* sequence = new Vireo::Sequence();
        sequence->name = kWalks;
        sequence->SetPathMode(0); // each walk plays on its own
        sequence->AppendShot(shot);
        model->AppendSequence(sequence);
        // One command covers both the new sequence and its first shot, so a single undo step
        // stands for the whole edit.
        m_undo->Push(new Vireo::AddSequenceCommand(m_storyboard.get(), model, sequence), false);
    }
    m_storyboard->Invalidate();
    // The editor has to hold the new shot before recording starts; if EditShot fails,
    // StartRecording is not called.
    return m_storyboard->EditShot(shot) && m_editor->StartRecording();
}

QScriptValue ScriptCamera::finishRecording()
{
    if (!m_storyboard->IsWalkRecording()) {
        return context()->throwError(QStringLiteral("finishRecording: no recording runs"));
    }
    // Ends the recording through the storyboard's own key handling, the same way as a key press on
    // the panel.
    m_storyboard->OnKeyDown(Vireo::WalkRecorder::kKeyFinish);
    // Read after finishing, from the editor that startRecording set on the new shot; the values
    // returned below are the finished ones.
    const Vireo::Shot* shot = m_editor->GetShot();
    if (!shot) {
        return context()->throwError(QStringLiteral("finishRecording: the recorded shot is gone"));
    }
    QScriptEngine* e = engine();
    QScriptValue result = e->newObject();
    result.setProperty(QStringLiteral("name"), QString::fromStdWString(shot->name));
    result.setProperty(QStringLiteral("type"), shot->type);
    result.setProperty(QStringLiteral("duration"), shot->duration);
    QScriptValue keys = e->newArray(uint(shot->recordedKeys.size()));
    for (size_t i = 0; i < shot->recordedKeys.size(); ++i) {
        const Vireo::RecordedCameraKey& k = shot->recordedKeys[i];
        QScriptValue key = e->newObject();
        key.setProperty(QStringLiteral("time"), k.time);
        key.setProperty(QStringLiteral("eye"), ymr::host::toScript(e, k.pose.eye));
        key.setProperty(QStringLiteral("target"), ymr::host::toScript(e, k.pose.target));
        key.setProperty(QStringLiteral("up"), ymr::host::toScript(e, k.pose.up));
        keys.setProperty(quint32(i), key);
    }
    result.setProperty(QStringLiteral("keys"), keys);
    return result;
}

bool ScriptCamera::cancelRecording()
{
    return m_storyboard->CancelWalkRecording();
}

bool ScriptCamera::undo()
{
    return m_undo->Undo();
}

bool ScriptCamera::redo()
{
    return m_undo->Redo();
}

int ScriptCamera::shotCount()
{
    // Before the first recording there is no such sequence, and the count is 0.
    const Vireo::Sequence* walks = m_storyboard->GetModel()->FindSequence(kWalks);
    return walks ? int(walks->GetShotCount()) : 0;
}

int ScriptCamera::addSequence(const QString& name, const QScriptValue& poses, bool pathMode)
{
    // Anything but an array counts as no poses: an empty sequence is still added and 0 returned. A
    // bad pose also returns 0, but with a script error.
    const int count = poses.isArray() ? poses.property(QStringLiteral("length")).toInt32() : 0;
    std::vector<Vireo::Shot*> shots;
    for (int i = 0; i < count; ++i) {
        const QScriptValue value = poses.property(quint32(i));
        Vireo::CameraPose pose = *m_view->GetCamera();
        // A pose without "up" stands upright even when the current camera is rolled; the
        // projection and extents still come from that camera.
        pose.up = Vireo::Vector3(0.0, 0.0, 1.0);
        const QScriptValue duration = value.property(QStringLiteral("duration"));
        const QScriptValue pause = value.property(QStringLiteral("pause"));
        // The negated comparisons also refuse NaN, so a duration of "fast" is an error, as is one
        // of 0, while a pause of 0 is fine.
        if (!poseFromScript(value, pose) || (isGiven(duration) && !(duration.toNumber() > 0.0)) ||
            (isGiven(pause) && !(pause.toNumber() >= 0.0))) {
            // No sequence owns these shots yet, so they are deleted here. The storyboard is not
            // touched until all poses have passed, so a bad one adds nothing.
            for (Vireo::Shot* shot : shots) {
                delete shot;
            }
            context()->throwError(
                QStringLiteral("addSequence: pose %1 needs eye and target as arrays of three "
                               "numbers, a positive duration and a pause of 0 s or more")
                    .arg(i));
            return 0;
        }
        pose.pivot = pose.target;
        auto* shot = new Vireo::Shot(pose);
        // Shot names count from 1, so a sequence "Tour" gets "Tour 1" and "Tour 2", while the
        // error message above counts poses from 0.
        shot->name = QStringLiteral("%1 %2").arg(name).arg(i + 1).toStdWString();
        if (isGiven(duration)) {
            shot->duration = duration.toNumber();
            shot->timingMode = 1; // the time to the next pose is given
        }
        shot->pauseTime = isGiven(pause) ? pause.toNumber() : 0.0;
        shots.push_back(shot);
    }
    auto* sequence = new Vireo::Sequence();
    sequence->name = name.toStdWString();
    sequence->SetPathMode(pathMode ? Vireo::Sequence::kPathMode : 0);
    // From here on the shots belong to the sequence, which is handed to the storyboard in turn.
    sequence->AppendShots(shots);
    m_storyboard->AppendSequence(sequence);
    return int(shots.size());
}

bool ScriptCamera::play(const QString& name)
{
    // An unknown name answers false and starts nothing.
    Vireo::Sequence* sequence = m_storyboard->GetModel()->FindSequence(name.toStdWString());
    return sequence && m_storyboard->PlaySequence(sequence);
}

QScriptValue ScriptCamera::runFrames(int frames, double fps)
{
    if (frames < 1 || !(fps > 0.0)) {
        return context()->throwError(QStringLiteral("runFrames: give at least one frame and fps above 0"));
    }
    QScriptEngine* e = engine();
    QScriptValue result = e->newArray();
    const double start = g_frameTime;
    quint32 n = 0;
    // Stops early when playback ends, so the result can hold fewer entries than frames asked for,
    // or none when nothing plays. The frame in which playback ends is still included.
    for (int i = 0; i < frames && m_storyboard->IsPlaying(); ++i) {
        // Starting at 100 with 25 fps, the fifth frame (i = 4) is set to 100 + 5 / 25 = 100.2.
        g_frameTime = start + double(i + 1) / fps; // no drift from summing steps
        // The order matters: the clock moves first, the view then takes its pose for that time,
        // and the storyboard's update sees the moved camera. The pose is read after both, so it
        // includes changes made by the update.
        m_view->AdvanceMotion();
        m_storyboard->Update(true);
        const Vireo::CameraPose& camera = *m_view->GetCamera();
        const Vireo::Shot* shot = m_storyboard->GetCurrentShot();
        QScriptValue frame = e->newObject();
        // Counted from the start of this call, so the first entry reads 1 / fps, not 0, and a
        // later call begins again from there.
        frame.setProperty(QStringLiteral("time"), g_frameTime - start);
        frame.setProperty(QStringLiteral("shot"), shot ? QString::fromStdWString(shot->name) : QString());
        frame.setProperty(QStringLiteral("eye"), ymr::host::toScript(e, camera.eye));
        frame.setProperty(QStringLiteral("target"), ymr::host::toScript(e, camera.target));
        frame.setProperty(QStringLiteral("fade"), double(m_storyboard->GetFadeAlpha()));
        result.setProperty(n++, frame);
    }
    return result;
}

} // namespace ymr::host
