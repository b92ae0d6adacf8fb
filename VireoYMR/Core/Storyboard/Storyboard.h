#pragma once
// The storyboard panel: the 2D overlay through which the user edits the storyboard models over
// the 3D view. This class holds the panel's attachments and models, the editing entry points that
// the shot editor and the undo commands call, the thumbnail and label caches of shots and
// sequences, and the walk recording. The strip layout, its drawing, pointer input and the playback
// of shots are not part of it yet: nothing plays, so Stop and PreviewShot answer false.
//
// The host owns the panel and its attachments (navigation host, renderer, view history, shot
// editor, undo queue); the panel owns its models, its cached icons and a running walk recorder.

#include <cstddef>
#include <map>
#include <vector>

namespace Vireo {

class Icon2D;
class NavigationHost;
class Renderer;
class Sequence;
class Shot;
class ShotEditor;
class StoryboardModel;
class UndoQueue;
class ViewHistory;
class WalkRecorder;

class Storyboard
{
public:
    static constexpr int kThumbnailWidth = 62;
    static constexpr int kThumbnailHeight = 45;

    Storyboard();
    // Destroys a running recorder, the cached icons (through the renderer) and the models.
    virtual ~Storyboard();
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;

    // The host's 3D view, on whose camera recordings are taken. Not owned.
    virtual void SetNavigationHost(NavigationHost* host);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetViewHistory(ViewHistory* viewHistory);
    // Also makes the editor work on this panel.
    virtual void SetShotEditor(ShotEditor* editor);
    virtual void SetUndoQueue(UndoQueue* queue);
    void SetViewportSize(int width, int height);
    // The banner shown while recording and a second icon handed to the recorder; not owned.
    void SetWalkIcons(Icon2D* banner, Icon2D* spare);

    NavigationHost* GetNavigationHost() const { return m_host; }
    Renderer* GetRenderer() const { return m_renderer; }
    ViewHistory* GetViewHistory() const { return m_viewHistory; }
    ShotEditor* GetShotEditor() const { return m_shotEditor; }
    UndoQueue* GetUndoQueue() const { return m_undoQueue; }

    // Takes ownership of a model; the first one is the current model.
    void AddModel(StoryboardModel* model);
    // The first model, or null.
    StoryboardModel* GetModel() const;
    // The first sequence of the first model that holds the shot, or null.
    Sequence* FindSequenceOfShot(const Shot* shot) const;

    // Asks for a new layout of the strips (the panel's content changed).
    virtual void Invalidate();
    std::size_t InvalidationCount() const { return m_invalidations; }
    // Drops the cached thumbnail or name label of a sequence; the next layout makes a new one.
    virtual void ForgetSequenceThumbnail(Sequence* sequence);
    virtual void ForgetSequenceLabel(Sequence* sequence);
    // Renders the shot's thumbnail and name label again after it changed.
    virtual void RefreshShotIcons(Sequence* sequence, Shot* shot);
    Icon2D* GetShotThumbnail(const Shot* shot) const;
    Icon2D* GetShotLabel(const Shot* shot) const;
    // Opens the shot editor on the shot; false without an editor or when no model holds it.
    virtual bool EditShot(Shot* shot);
    // The shot the editor works on, or null.
    Shot* GetEditedShot() const;

    // Plays the shot in the view for the shot editor.
    virtual bool PreviewShot(Shot* shot, bool repeat);
    // Stops playing; false when nothing plays.
    virtual bool Stop();
    bool IsPlaying() const { return m_playing; }

    // Starts recording a walk into the edited shot. False while recording, without host or
    // renderer, or when the host's camera is not a plain perspective camera (a parallel or
    // flagged one cannot be walked through).
    virtual bool StartWalkRecording();
    // Destroys the recorder; false when none runs.
    virtual bool CancelWalkRecording();
    // Hands the panel's own recorder to the shot editor's TakeRecording, then destroys it.
    virtual void FinishWalkRecording(WalkRecorder* recorder);
    bool CanStartWalkRecording() const;
    bool IsWalkRecording() const { return m_walkRecorder != nullptr; }
    WalkRecorder* GetWalkRecorder() const { return m_walkRecorder; }

    // The frame step: while recording, the recorder draws.
    virtual void Update(bool drawPanel);
    // While recording, keys go to the recorder (8 cancels with true, 13 finishes); false
    // otherwise.
    virtual bool OnKeyDown(int key);

private:
    void ReleaseIcon(Icon2D*& icon);
    void ForgetIcon(std::map<const void*, Icon2D*>& cache, const void* key);

    NavigationHost* m_host = nullptr;
    Renderer* m_renderer = nullptr;
    ViewHistory* m_viewHistory = nullptr;
    ShotEditor* m_shotEditor = nullptr;
    UndoQueue* m_undoQueue = nullptr;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    bool m_playing = false;
    std::size_t m_invalidations = 0;
    WalkRecorder* m_walkRecorder = nullptr;
    Icon2D* m_walkIcons[2] = {nullptr, nullptr};
    std::vector<StoryboardModel*> m_models;
    std::map<const void*, Icon2D*> m_sequenceThumbnails;
    std::map<const void*, Icon2D*> m_sequenceLabels;
    std::map<const void*, Icon2D*> m_shotThumbnails;
    std::map<const void*, Icon2D*> m_shotLabels;
};

} // namespace Vireo
