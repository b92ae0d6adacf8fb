#pragma once
// The storyboard panel: a 2D overlay over the host's 3D view. Along the top it shows the sequences
// of the current storyboard model as a strip of tiles, under the expanded sequence a strip of its
// shots, and under both a control bar (play or pause, stop, loop, two host buttons, close). It
// turns pointer and key events into edits (through the undo queue when one is attached), plays
// the storyboard on the host's camera with fades between shots, previews shots for the shot
// editor and runs walk recordings.
//
// The panel has no timer or thread: the host calls Update once per frame and forwards pointer
// (viewport pixels, y downwards) and key events on the GUI thread. The host owns the panel and
// its five attachments (camera controller, renderer, view history, shot editor, undo queue) and
// the listeners; the panel owns its models, its icons and a running walk recorder. Missing
// attachments are tolerated: what needs them does nothing. Call Shutdown before destroying it;
// an attached undo queue must outlive the panel (the panel clears it when its models go).
//
// The panel holds the attachments, models, listeners and its frame on the viewport, and hands the
// work to its parts: icons (StoryboardIcons), layout (StoryboardLayout), hover
// (StoryboardHover), pointer and key input (StoryboardInput), edits (StoryboardEditing),
// playback and walk recording (StoryboardPlayback) and drawing (StoryboardPainter).

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Storyboard/StoryboardTile.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vireo {

class CameraController;
class Icon2D;
class Renderer;
class ResourceIcon2D;
class Sequence;
class Shot;
class ShotEditor;
class StoryboardEditing;
class StoryboardHover;
class StoryboardIcons;
class StoryboardInput;
class StoryboardLayout;
class StoryboardListener;
class StoryboardModel;
class StoryboardPainter;
class StoryboardPlayback;
class UndoQueue;
class ViewHistory;
class WalkRecorder;

class VIREO_YMR_EXPORT Storyboard
{
public:
    enum Mode
    {
        Editing = 0,
        Presentation = 1 // no edits, no add tiles, the panel hidden while playing
    };
    // Key codes of OnKeyDown and OnKeyUp.
    enum Key
    {
        KeyModifier = 1, // held: a press on a tile starts dragging it at once
        KeyDelete = 7,   // deletes the selected shot
        KeyStop = 8,     // stops playback; cancels a walk recording
        KeyPlayPause = 12,
        KeyFinish = 13 // finishes a walk recording
    };
    // Codes of StoryboardListener::OnAction, announced before the action runs.
    enum Action
    {
        ActionPlayModel = 0,
        ActionPause = 1,
        ActionResume = 2,
        ActionStop = 3,
        ActionLoopOn = 4,
        ActionLoopOff = 5,
        ActionHostButton1 = 6,
        ActionHostButton2 = 7,
        ActionClose = 8,
        ActionAddSequence = 9,
        ActionPlaySequence = 10,
        ActionPauseSequence = 11,
        ActionResumeSequence = 12,
        ActionGoToSequence = 14,
        ActionSequenceProperties = 15,
        ActionSelectSequence = 16,
        ActionCollapseSequence = 17,
        ActionAddShot = 18,
        ActionPlayShot = 19,
        ActionPauseShot = 20,
        ActionResumeShot = 21,
        ActionEditShot = 22,
        ActionGoToShot = 23,
        ActionSelectShot = 24
    };
    // Buttons of the control bar, in the order of GetControlHover.
    enum ControlButton
    {
        ControlPlay = 0,
        ControlStop,
        ControlLoop,
        ControlHost1,
        ControlHost2,
        ControlClose,
        ControlCount
    };

    static constexpr int kThumbnailWidth = 62;
    static constexpr int kThumbnailHeight = 45;
    static constexpr int kSequenceThumbnailWidth = 126;
    static constexpr int kSequenceThumbnailHeight = 109;
    static constexpr int kFirstIconId = 102;
    static constexpr int kLastIconId = 154;
    static constexpr int kIconCount = 52; // 102-154 without 115
    // Left edge of each playback control, from the strip's left margin.
    static constexpr double kControlX[ControlCount] = {100, 121, 142, 167, 188, 215};

    // Creates the 52 panel images; nothing is attached or shown yet.
    Storyboard();
    // Releases whatever Shutdown did not (a running recorder, cached and walk icons, models) and
    // detaches the shot editor from the panel.
    virtual ~Storyboard();
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;

    // Attachments; none is owned. The shot editor is also pointed at this panel.
    virtual void SetCameraController(CameraController* controller);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetViewHistory(ViewHistory* viewHistory);
    virtual void SetShotEditor(ShotEditor* editor);
    virtual void SetUndoQueue(UndoQueue* queue);

    // A new empty model (replacing any earlier one), then the walk icons and tooltip texts from
    // the renderer's host strings. Always true.
    virtual bool Initialize();
    // Empties the shot editor and detaches it, clears the models and caches, gives the walk icons
    // back and hides the panel. Always true.
    virtual bool Shutdown();
    // The frame step: playback, the view history's end of a camera move, the cursor, and the
    // overlay (the fade and, with drawPanel, the panel itself). While a walk recording runs, its
    // own frame step instead.
    virtual void Update(bool drawPanel);
    // Pointer and key events. Each answers whether the panel took the event, so that the host
    // does not treat it as its own navigation.
    virtual bool OnMouseMove(int32_t x, int32_t y);
    virtual bool OnLeftButtonDown(int32_t x, int32_t y);
    virtual bool OnLeftButtonUp(int32_t x, int32_t y);
    // The second button: a drag with it moves a tile.
    virtual bool OnDragButtonDown(int32_t x, int32_t y);
    virtual bool OnDragButtonUp(int32_t x, int32_t y);
    virtual bool OnKeyDown(int32_t key);
    virtual bool OnKeyUp(int32_t key);
    // Hands the tiles under the pointer to the renderer (Renderer::Notify, kind 5 for the shot
    // strip, 6 for the sequence strip) with their reported flag set. False, leaving the flags,
    // in presentation mode, away from the panel, while a button is held or without a renderer;
    // otherwise whether any tile was reported.
    virtual bool ReportHoveredTiles();

    CameraController* GetCameraController() const { return m_controller; }
    Renderer* GetRenderer() const { return m_renderer; }
    ViewHistory* GetViewHistory() const { return m_viewHistory; }
    ShotEditor* GetShotEditor() const { return m_shotEditor; }
    UndoQueue* GetUndoQueue() const { return m_undoQueue; }

    // Models. AddModel takes ownership and makes the model the only one (the earlier ones are
    // destroyed, see Clear); null is ignored.
    void AddModel(StoryboardModel* model);
    void CreateDefaultModel();
    // The first (current) model, or null.
    StoryboardModel* GetModel() const;
    // Appends to the current model (taking ownership); nothing without a model.
    void AppendSequence(Sequence* sequence);
    // The first sequence of the first model that holds the shot, or null.
    Sequence* FindSequenceOfShot(const Shot* shot) const;

    // Listeners (not owned). AddListener is false for null; adding one twice keeps one entry.
    bool AddListener(StoryboardListener* listener);
    void RemoveListener(StoryboardListener* listener);

    void SetViewportSize(int32_t width, int32_t height);
    // The panel's origin is (x + 15, y + 15).
    void SetMargins(int32_t x, int32_t y);
    void SetMode(int32_t mode);
    void SetVisible(bool visible);
    // Empties the shot editor, the tiles, selections and icon caches, stops playback, clears the
    // attached undo queue (its commands point into the models) and destroys the models.
    void Clear();
    // An edit took the shot (of sequence, when given) or the sequence with its shots out of the
    // storyboard: playback of it stops, and no selection, drag or icon cache keeps it (a later
    // object at the same address must not inherit them).
    void ForgetShot(Sequence* sequence, Shot* shot);
    void ForgetSequence(Sequence* sequence);
    int32_t GetMode() const { return m_mode; }
    bool IsVisible() const { return m_visible; }

    // Layout. Invalidate discards the tiles and refreshes; Refresh lays out anew when the tiles
    // were discarded and updates the hover, asking the controller to redraw when either changed
    // something; Relayout answers whether it made a new layout.
    virtual void Invalidate();
    std::size_t InvalidationCount() const;
    void Refresh();
    bool Relayout();
    // Keeps the sequence strip's scroll between its first tile at the left edge and its add tile
    // at the right edge.
    void ClampSequenceScroll();
    // Recomputes what the pointer is over; true when something must be drawn anew.
    bool UpdateHover();
    // Whether tile a of a strip (0 sequences, 1 shots) is drawn over tile b where they overlap.
    bool IsTileAbove(int strip, std::size_t a, std::size_t b) const;

    const std::vector<SequenceTile>& GetSequenceTiles() const;
    const std::vector<ShotTile>& GetShotTiles() const;
    int32_t GetSequenceScroll() const;
    void SetSequenceScroll(int32_t scroll);
    int32_t GetShotScroll() const;
    bool IsPointerOverPanel() const;
    bool GetControlHover(int button) const;
    // The expanded sequence of a model and the selected shot of a sequence, null when none.
    Sequence* GetSelectedSequence(const StoryboardModel* model) const;
    Shot* GetSelectedShot(const Sequence* sequence) const;
    // The panel image of a resource id (102-154 but 115), or null.
    ResourceIcon2D* GetIcon(int id) const;

    Sequence* GetHoveredSequence() const;
    Shot* GetHoveredShot() const;
    Shot* GetReportedShot() const;
    // The index of the first reported sequence tile, or -1.
    int64_t GetReportedSequenceTile() const;
    // The text for what the pointer is over (a copy); empty when nothing applies.
    std::wstring GetToolTip() const;

    // Icon caches. Forgetting releases the icon through the renderer; the next layout makes a
    // new one. RefreshShotIcons renders a changed shot's thumbnail and label again.
    virtual void ForgetSequenceThumbnail(Sequence* sequence);
    virtual void ForgetSequenceLabel(Sequence* sequence);
    virtual void RefreshShotIcons(Sequence* sequence, Shot* shot);
    Icon2D* GetShotThumbnail(const Shot* shot) const;
    Icon2D* GetShotLabel(const Shot* shot) const;
    Icon2D* GetSequenceThumbnail(const Sequence* sequence) const;
    Icon2D* GetSequenceLabel(const Sequence* sequence) const;

    // A free name from the host's template (string 74 for sequences, 75 for shots; "Sequence #%d"
    // and "Shot #%d" without one), its number the smallest not taken.
    void NameNewSequence(StoryboardModel* model, Sequence* sequence);
    void NameNewShot(Sequence* sequence, Shot* shot);

    // Editing (editing mode only; playback is stopped first where it matters).
    // A shot at the current camera appended to the sequence and opened in the shot editor; null
    // without a camera controller or a shot editor.
    Shot* AddShot(Sequence* sequence, bool isNewSequence);
    // Selects the shot and opens it in the shot editor; false when nothing was opened.
    virtual bool EditShot(Shot* shot);
    // Deleting a sequence's last shot deletes the sequence too.
    void DeleteShot(Shot* shot);
    void DeleteSequence(Sequence* sequence);
    void DeleteEmptySequence(Sequence* sequence);
    // Moves the shot or sequence in front of before (null: to the end).
    void MoveShot(Shot* shot, Shot* before);
    void MoveSequence(Sequence* sequence, Sequence* before);
    // The shot the editor works on, or null.
    Shot* GetEditedShot() const;
    void CloseShotEditor();

    // Playback. Each start is false without a camera controller, for null or empty arguments, or
    // when the controller refused the first shot (the panel then moves on at the next frame).
    bool PlayModel(StoryboardModel* model);
    bool PlaySequence(Sequence* sequence);
    bool PlayShot(Shot* shot);
    // Plays one shot for the shot editor (again and again with repeat) and puts the camera back
    // where it was when the preview ends.
    virtual bool PreviewShot(Shot* shot, bool repeat);
    // False when neither playing nor paused.
    virtual bool Stop();
    bool Pause();
    // Starts the paused shot again and seeks it to where it was paused.
    bool Resume();
    void StopAll();
    // Moves the camera to the pose in a quarter of a second; false while playing or paused.
    bool GoToPose(const CameraPose* pose);
    bool GoToSequence(Sequence* sequence);
    bool ShowSequenceProperties(Sequence* sequence);
    bool IsPlaying() const;
    bool IsPaused() const;
    bool IsPreviewing() const;
    bool IsLooping() const;
    void SetLoop(bool loop);
    Shot* GetCurrentShot() const;
    Sequence* GetPlaySequence() const;
    // The fade of the last frame: alpha 0 when none, and its grey level.
    float GetFadeAlpha() const;
    float GetFadeLevel() const;

    // Walk recording into the edited shot.
    bool CanStartWalk() const;
    virtual bool StartWalkRecording();
    // Destroys the recorder; false when none runs.
    virtual bool CancelWalkRecording();
    // Hands the panel's own recorder to the shot editor, then destroys it.
    virtual void FinishWalkRecording(WalkRecorder* recorder);
    bool IsWalkRecording() const;
    WalkRecorder* GetWalkRecorder() const;
    // Hands a camera update of the host to a running recording.
    void NotifyWalkRecorder(double time, intptr_t value);

    // The panel's parts. Each owns its own state and reaches the others through the panel.
    StoryboardIcons& GetIcons() const { return *m_icons; }
    StoryboardLayout& GetLayout() const { return *m_layout; }
    StoryboardHover& GetHover() const { return *m_hover; }
    StoryboardInput& GetInput() const { return *m_input; }
    StoryboardEditing& GetEditing() const { return *m_editing; }
    StoryboardPlayback& GetPlayback() const { return *m_playback; }
    StoryboardPainter& GetPainter() const { return *m_painter; }
    // A copy, so that a listener may remove itself while it is called.
    std::vector<StoryboardListener*> Listeners() const;
    // Tells every listener of the action (an Action code) about to run.
    void Announce(int code) const;
    const std::vector<StoryboardModel*>& Models() const { return m_models; }
    int32_t GetViewportWidth() const { return m_viewportWidth; }
    int32_t GetViewportHeight() const { return m_viewportHeight; }
    int32_t GetMarginLeft() const { return m_marginLeft; }
    int32_t GetMarginTop() const { return m_marginTop; }

private:
    CameraController* m_controller = nullptr;
    Renderer* m_renderer = nullptr;
    ViewHistory* m_viewHistory = nullptr;
    ShotEditor* m_shotEditor = nullptr;
    UndoQueue* m_undoQueue = nullptr;
    int32_t m_mode = Editing;
    int32_t m_viewportWidth = 0;
    int32_t m_viewportHeight = 0;
    bool m_visible = false;
    int32_t m_marginLeft = 15;
    int32_t m_marginTop = 15;
    std::vector<StoryboardModel*> m_models;
    std::set<StoryboardListener*> m_listeners;

    std::unique_ptr<StoryboardIcons> m_icons;
    std::unique_ptr<StoryboardLayout> m_layout;
    std::unique_ptr<StoryboardHover> m_hover;
    std::unique_ptr<StoryboardInput> m_input;
    std::unique_ptr<StoryboardEditing> m_editing;
    std::unique_ptr<StoryboardPlayback> m_playback;
    std::unique_ptr<StoryboardPainter> m_painter;
};

} // namespace Vireo
