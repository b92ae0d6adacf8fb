#include "host/Camera/ScriptCamera.h"

#include "host/Camera/HostShotEditor.h"
#include "host/Camera/OffscreenRenderer.h"
#include "host/Camera/OffscreenView.h"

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

#include <map>

namespace ymr::host {

namespace {

const wchar_t* const kWalks = L"Walks";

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

bool fromScript(const QScriptValue& value, Vireo::Vector3& out)
{
    if (!value.isArray() || value.property(QStringLiteral("length")).toInt32() != 3) {
        return false;
    }
    out = Vireo::Vector3(value.property(0).toNumber(), value.property(1).toNumber(),
                         value.property(2).toNumber());
    return out.IsFinite();
}

bool pointFromScript(const QScriptValue& value, Vireo::PixelPoint& out)
{
    if (!value.isArray() || value.property(QStringLiteral("length")).toInt32() != 2) {
        return false;
    }
    out = Vireo::PixelPoint{value.property(0).toInt32(), value.property(1).toInt32()};
    return true;
}

} // namespace

ScriptCamera::ScriptCamera(QObject* parent)
    : QObject(parent), m_view(std::make_unique<OffscreenView>(1024, 768)),
      m_renderer(std::make_unique<OffscreenRenderer>()), m_editor(std::make_unique<HostShotEditor>()),
      m_undo(std::make_unique<Vireo::UndoQueue>()), m_storyboard(std::make_unique<Vireo::Storyboard>())
{
    m_storyboard->SetNavigationHost(m_view.get());
    m_storyboard->SetRenderer(m_renderer.get());
    m_storyboard->SetShotEditor(m_editor.get());
    m_storyboard->SetUndoQueue(m_undo.get());
    m_storyboard->SetViewportSize(m_view->Width(), m_view->Height());
    m_storyboard->AddModel(new Vireo::StoryboardModel());
}

ScriptCamera::~ScriptCamera()
{
    // The panel goes first: its recorder and icons refer to the view and the renderer, and the
    // queue's commands may own shots the panel's editor still points at.
    m_storyboard.reset();
    m_undo.reset();
}

QScriptValue ScriptCamera::toScript(const Vireo::CameraPose& pose)
{
    QScriptEngine* e = engine();
    QScriptValue o = e->newObject();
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
    Vireo::CameraPose pose = *m_view->GetCamera();
    if (!fromScript(value.property(QStringLiteral("eye")), pose.eye) ||
        !fromScript(value.property(QStringLiteral("target")), pose.target)) {
        context()->throwError(QStringLiteral("setPose: eye and target must be arrays of three numbers"));
        return;
    }
    const QScriptValue up = value.property(QStringLiteral("up"));
    if (up.isValid() && !up.isUndefined() && !fromScript(up, pose.up)) {
        context()->throwError(QStringLiteral("setPose: up must be an array of three numbers"));
        return;
    }
    pose.pivot = pose.target;
    const QScriptValue pivot = value.property(QStringLiteral("pivot"));
    if (pivot.isValid() && !pivot.isUndefined() && !fromScript(pivot, pose.pivot)) {
        context()->throwError(QStringLiteral("setPose: pivot must be an array of three numbers"));
        return;
    }
    const QScriptValue projection = value.property(QStringLiteral("projection"));
    if (projection.isString()) {
        pose.projection =
            projection.toString() == QLatin1String("parallel") ? Vireo::CameraPose::kParallel : 0;
    }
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
    if (frames < 1 || !(seconds >= 0.0)) {
        return context()->throwError(
            QStringLiteral("navigate: give at least one frame and a time of 0 s or more"));
    }
    const std::vector<Vireo::CameraPose> poses =
        m_view->Drive(kind->second, a, b, frames, seconds, m_storyboard->GetWalkRecorder());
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
        m_undo->Push(new Vireo::AddSequenceCommand(m_storyboard.get(), model, sequence), false);
    }
    m_storyboard->Invalidate();
    return m_storyboard->EditShot(shot) && m_editor->StartRecording();
}

QScriptValue ScriptCamera::finishRecording()
{
    if (!m_storyboard->IsWalkRecording()) {
        return context()->throwError(QStringLiteral("finishRecording: no recording runs"));
    }
    m_storyboard->OnKeyDown(Vireo::WalkRecorder::kKeyFinish);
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
    const Vireo::Sequence* walks = m_storyboard->GetModel()->FindSequence(kWalks);
    return walks ? int(walks->GetShotCount()) : 0;
}

} // namespace ymr::host
