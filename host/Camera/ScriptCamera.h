#pragma once
// The script object "camera": the camera library on an offscreen view. Scripts set the camera,
// drive navigation gestures frame by frame and read the poses, record a walk into a storyboard
// shot, undo or redo the storyboard edits, and play storyboard sequences frame by frame.
//
// While the object exists the camera library's clock is the view's frame clock: time moves only
// with runFrames, so a played storyboard gives the same poses on every run.

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

#include <memory>

namespace Vireo {
struct CameraPose;
class Storyboard;
class UndoQueue;
} // namespace Vireo

namespace ymr::host {

class HostShotEditor;
class OffscreenRenderer;
class OffscreenView;

class ScriptCamera : public QObject, protected QScriptable
{
    Q_OBJECT

public:
    explicit ScriptCamera(QObject* parent = nullptr);
    ~ScriptCamera() override;

    // Sets the view's camera from {eye, target, up, pivot, projection, viewWidth, viewHeight}
    // (points as [x, y, z]; pivot defaults to the target). Throws a script error without eye or
    // target.
    Q_INVOKABLE void setPose(const QScriptValue& pose);
    // The view's camera in the same form.
    Q_INVOKABLE QScriptValue pose();
    // Runs one gesture ("pan", "orbit", "look", "fly", "dolly", "zoom", "zoom2d", "height",
    // "slide", "roll"): pressed at from [x, y] (pixels from the top-left of a 1024 × 768 view),
    // moved to `to` over `frames` frames lasting `seconds` in all. Returns the camera of every
    // frame; a running recording records them. Throws on an unknown gesture or no frames.
    Q_INVOKABLE QScriptValue navigate(const QString& gesture, const QScriptValue& from,
                                      const QScriptValue& to, int frames, double seconds);
    // Adds a shot named name at the current camera to the storyboard's "Walks" sequence (an
    // undoable edit), opens it and starts recording a walk into it. False when a recording runs.
    Q_INVOKABLE bool startRecording(const QString& name);
    // Ends the recording into the shot: {name, type, duration, keys: [{time, eye, target, up}]}.
    // Throws when no recording runs.
    Q_INVOKABLE QScriptValue finishRecording();
    // Drops a running recording; false when none runs.
    Q_INVOKABLE bool cancelRecording();
    // Undoes or redoes the last storyboard edit; false when there is none.
    Q_INVOKABLE bool undo();
    Q_INVOKABLE bool redo();
    // Shots of the "Walks" sequence.
    Q_INVOKABLE int shotCount();

    // Adds a storyboard sequence named name with one shot per pose of the array ({eye, target,
    // up, duration, pause}; up defaults to +z, duration to 3 s). In path mode the camera flies
    // through the poses, each duration fixing the time to the next one; otherwise each shot moves
    // to its own pose. Returns the number of shots; throws on a pose without eye or target.
    Q_INVOKABLE int addSequence(const QString& name, const QScriptValue& poses, bool pathMode);
    // Starts playing the sequence of that name on the view; false when there is none or it has
    // no shots.
    Q_INVOKABLE bool play(const QString& name);
    // Runs frames of 1/fps s on the view's frame clock while the storyboard plays, at most
    // `frames`: each frame {time, shot, eye, target, fade}. Throws unless frames >= 1 and fps > 0.
    Q_INVOKABLE QScriptValue runFrames(int frames, double fps);

private:
    QScriptValue toScript(const Vireo::CameraPose& pose);

    // Declared in the order they are made; destroyed the other way round (the panel releases its
    // icons through the renderer).
    std::unique_ptr<OffscreenView> m_view;
    std::unique_ptr<OffscreenRenderer> m_renderer;
    std::unique_ptr<HostShotEditor> m_editor;
    std::unique_ptr<Vireo::UndoQueue> m_undo;
    std::unique_ptr<Vireo::Storyboard> m_storyboard;
};

} // namespace ymr::host
