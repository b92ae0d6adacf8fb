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

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Storyboard/StoryboardTile.h"
#include "VireoYMR/VireoYMRExport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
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
class StoryboardListener;
class StoryboardModel;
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
    std::size_t InvalidationCount() const { return m_invalidations; }
    void Refresh();
    bool Relayout();
    // Keeps the sequence strip's scroll between its first tile at the left edge and its add tile
    // at the right edge.
    void ClampSequenceScroll();
    // Recomputes what the pointer is over; true when something must be drawn anew.
    bool UpdateHover();
    // Whether tile a of a strip (0 sequences, 1 shots) is drawn over tile b where they overlap.
    bool IsTileAbove(int strip, std::size_t a, std::size_t b) const;

    const std::vector<SequenceTile>& GetSequenceTiles() const { return m_sequenceTiles; }
    const std::vector<ShotTile>& GetShotTiles() const { return m_shotTiles; }
    int32_t GetSequenceScroll() const { return m_sequenceScroll; }
    void SetSequenceScroll(int32_t scroll) { m_sequenceScroll = scroll; }
    int32_t GetShotScroll() const { return m_shotScroll; }
    bool IsPointerOverPanel() const { return m_pointerOverPanel; }
    bool GetControlHover(int button) const { return m_controlHover.at(std::size_t(button)); }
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
    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    bool IsPreviewing() const { return m_previewing; }
    bool IsLooping() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    Shot* GetCurrentShot() const { return m_currentShot; }
    Sequence* GetPlaySequence() const { return m_playSequence; }
    // The fade of the last frame: alpha 0 when none, and its grey level.
    float GetFadeAlpha() const { return m_fadeAlpha; }
    float GetFadeLevel() const { return m_fadeLevel; }

    // Walk recording into the edited shot.
    bool CanStartWalk() const;
    virtual bool StartWalkRecording();
    // Destroys the recorder; false when none runs.
    virtual bool CancelWalkRecording();
    // Hands the panel's own recorder to the shot editor, then destroys it.
    virtual void FinishWalkRecording(WalkRecorder* recorder);
    bool IsWalkRecording() const { return m_walkRecorder != nullptr; }
    WalkRecorder* GetWalkRecorder() const { return m_walkRecorder; }
    // Hands a camera update of the host to a running recording.
    void NotifyWalkRecorder(double time, intptr_t value);

private:
    // Font size of the sequence and shot name labels.
    static constexpr float kLabelFontSize = 10.0f;
    // Left edge of each playback control, from the strip's left margin.
    static constexpr double kControlX[ControlCount] = {100, 121, 142, 167, 188, 215};

    // A copy, so that a listener may remove itself while it is called.
    std::vector<StoryboardListener*> Listeners() const;
    void ReleaseIcon(Icon2D*& icon);
    void ForgetIcon(std::map<const void*, Icon2D*>& cache, const void* key);
    void ClearCaches();
    void ClearPlayState();
    bool IsIdle() const { return !m_playing && !m_paused && !m_previewing; }
    bool IsPlayingSequence(const Sequence* sequence) const;

    // Layout (StoryboardLayout.cpp).
    bool LayoutModel(StoryboardModel* model);
    bool LayoutSequence(StoryboardModel* model, Sequence* sequence, int side);
    Icon2D* SequenceThumbnailFor(Sequence* sequence, const Rect& tile);
    Icon2D* SequenceLabelFor(Sequence* sequence, const Rect& tile);
    Icon2D* ShotThumbnailFor(Shot* shot, const Rect& tile);
    Icon2D* ShotLabelFor(Shot* shot, const Rect& tile);
    void MakeDragGhost(SequenceTile& ghost, const SequenceTile& tile, double labelOffset);
    void DropGhostIcons(SequenceTile& ghost);

    // Hover (StoryboardHover.cpp).
    void UpdateControlHover(bool& dirty, bool& hit);
    template <class Tile> void UpdateTileHover(int strip, std::vector<Tile>& tiles, bool& dirty, bool& hit);

    // Drawing (StoryboardDraw.cpp).
    void DrawPanel();
    void DrawControlBar();
    void DrawSequenceTile(SequenceTile& tile);
    void DrawShotTile(ShotTile& tile);
    void DrawIconAt(int id, const Rect& rect);
    void DrawFade(float alpha, float level);

    // Input (StoryboardInput.cpp).
    bool HandleClick();
    bool FinishDrag();
    bool StartTileDrag();

    // Playback (StoryboardPlayback.cpp).
    bool StartShot(Shot* shot);
    bool BeginPlay(StoryboardModel* model, Sequence* sequence, Shot* shot);
    void PlaybackStep(float& alpha, float& level);
    // The shot that plays after the current one, or null; with advance the play position moves.
    Shot* FollowingShot(bool advance);

    CameraController* m_controller = nullptr;
    Renderer* m_renderer = nullptr;
    ViewHistory* m_viewHistory = nullptr;
    ShotEditor* m_shotEditor = nullptr;
    UndoQueue* m_undoQueue = nullptr;
    int32_t m_mode = Editing;
    int32_t m_viewportWidth = 0;
    int32_t m_viewportHeight = 0;
    bool m_visible = false;
    bool m_modifierDown = false;
    bool m_historyPending = false;
    bool m_tileDragActive = false;
    bool m_dragArmed = false;
    bool m_dragButtonDown = false;
    int32_t m_pointerX = 0;
    int32_t m_pointerY = 0;
    bool m_buttonDown = false;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    bool m_dragging = false;
    bool m_pointerOverPanel = false;
    bool m_pressInSequenceRow = false;
    int32_t m_marginLeft = 15;
    int32_t m_marginTop = 15;
    int32_t m_sequenceScroll = 0;
    int32_t m_shotScroll = 0; // never above 0
    int32_t m_shotsStackedRight = 0;
    int32_t m_shotsStackedLeft = 0;
    int32_t m_selectedSequenceTile = -1;
    std::size_t m_invalidations = 0;

    // Playback.
    bool m_playing = false;
    StoryboardModel* m_playModel = nullptr;
    std::size_t m_playSequenceIndex = 0;
    Sequence* m_playSequence = nullptr;
    std::size_t m_playShotIndex = 0;
    bool m_loop = false;
    bool m_paused = false;
    StoryboardModel* m_savedModel = nullptr;
    std::size_t m_savedSequenceIndex = 0;
    Sequence* m_savedSequence = nullptr;
    std::size_t m_savedShotIndex = 0;
    Shot* m_savedShot = nullptr;
    double m_savedElapsed = 0.0;
    bool m_previewing = false;
    CameraPose m_savedCameraPose;
    bool m_previewRepeat = false;
    Shot* m_currentShot = nullptr;
    float m_fadeAlpha = 0.0f;
    float m_fadeLevel = 0.0f;

    WalkRecorder* m_walkRecorder = nullptr;
    std::vector<StoryboardModel*> m_models;
    Sequence* m_draggedSequence = nullptr;
    SequenceTile m_sequenceDragGhost;
    std::vector<SequenceTile> m_sequenceTiles;
    double m_layoutX = 0.0;
    double m_layoutY = 0.0;
    std::map<const StoryboardModel*, Sequence*> m_selectedSequence;
    std::map<const void*, Icon2D*> m_sequenceLabels;
    std::map<const void*, Icon2D*> m_sequenceThumbnails;
    Shot* m_draggedShot = nullptr;
    ShotTile m_shotDragGhost;
    std::vector<ShotTile> m_shotTiles;
    std::map<const Sequence*, Shot*> m_selectedShot;
    std::map<const void*, Icon2D*> m_shotThumbnails;
    std::map<const void*, Icon2D*> m_shotLabels;
    std::array<bool, ControlCount> m_controlHover{};
    bool m_pressHandled = false;
    std::array<std::unique_ptr<ResourceIcon2D>, kLastIconId - kFirstIconId + 1> m_icons;
    Icon2D* m_walkIcons[2] = {nullptr, nullptr};
    std::array<std::wstring, 18> m_toolTips;
    std::set<StoryboardListener*> m_listeners;
};

} // namespace Vireo
