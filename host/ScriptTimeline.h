#pragma once
// The script object "host.timeline": the storyboards of the active document's timeline, which
// the host's timeline editor would make; scenarios choose them as tours of their packages.
//
// addStoryboard(options) takes
//   {name, duration, cameras: [{time, eye: [x, y, z], lookAt: [x, y, z], up: [x, y, z]}],
//    captions: [{text, start, duration, anchor, opacity, size: [w, h], offset: [x, y],
//                inTransition, inDuration, outTransition, outDuration,
//                font: {family, size, color, bold, italic}}],
//    fade: {color, seconds}}
// Points are in the model's coordinates (up a direction there, +z by default); the camera moves
// in straight lines between the keys (times in seconds, increasing) and holds the first key's
// pose before it and the last one's after it. duration defaults to the last key's time. A caption
// starts at 0 and lasts to the end unless told; anchor is one of "topLeft", "top", "topRight",
// "left", "center", "right", "bottomLeft", "bottom", "bottomRight" (default "bottom"); size and
// offset are fractions of the screen; transitions "none", "fade" or "slide". fade fades the
// picture in from "black" or "white" over its first seconds (at most half the duration).
// The storyboard's thumbnail is the document's view from the first key.
//
// Every number must be finite and every duration and time non-negative; an unknown key, a
// missing one, a wrong type or no active document is a script error naming the key, and then no
// storyboard is added. The timeline lives with the document: closing it drops the storyboards.

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QStringList>

namespace ymr::host {

class ScriptTimeline : public QObject, protected QScriptable
{
    Q_OBJECT

public:
    explicit ScriptTimeline(QObject* parent = nullptr);

    // The new storyboard's index in the timeline (the number scenarios select it by).
    Q_INVOKABLE int addStoryboard(const QScriptValue& options);
    // Storyboards of the active document's timeline; 0 without one.
    Q_INVOKABLE int count() const;
    // Their names in timeline order.
    Q_INVOKABLE QStringList names() const;
    // Removes the storyboard at index; the later ones move down by one, so scenarios that
    // selected them by index select others. False when there is no such storyboard.
    Q_INVOKABLE bool remove(int index);
};

} // namespace ymr::host
