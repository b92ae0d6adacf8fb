// The storyboard panel: lifecycle, attachments, models, listeners and its frame on the viewport.
// The rest of its interface hands the work to its parts.

#include "VireoYMR/Core/Storyboard/Storyboard.h"

#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/StoryboardEditing.h"
#include "VireoYMR/Core/Storyboard/StoryboardHover.h"
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"
#include "VireoYMR/Core/Storyboard/StoryboardInput.h"
#include "VireoYMR/Core/Storyboard/StoryboardLayout.h"
#include "VireoYMR/Core/Storyboard/StoryboardListener.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Storyboard/StoryboardPainter.h"
#include "VireoYMR/Core/Storyboard/StoryboardPlayback.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

namespace Vireo {

// Each part receives a reference to a panel still under construction. The attachments, mode and
// lists are declared before the parts and already hold their defaults, but a part declared later
// does not exist yet, so no part's constructor may reach for one through the panel.
Storyboard::Storyboard()
    : m_icons(std::make_unique<StoryboardIcons>(*this)), m_layout(std::make_unique<StoryboardLayout>(*this)),
      m_hover(std::make_unique<StoryboardHover>(*this)), m_input(std::make_unique<StoryboardInput>(*this)),
      m_editing(std::make_unique<StoryboardEditing>(*this)),
      m_playback(std::make_unique<StoryboardPlayback>(*this)),
      m_painter(std::make_unique<StoryboardPainter>(*this))
{
}

Storyboard::~Storyboard()
{
    // The queue's commands point into the models destroyed here.
    if (m_undoQueue) {
        m_undoQueue->Clear();
    }
    // A running recorder and the icons go while the renderer and the models are still there.
    m_playback.reset();
    m_icons->Clear();
    m_icons->ReleaseWalkIcons();
    // From here on Invalidate, Refresh and the tile getters have no layout to work on, so the
    // destructors of the models below must not call back into the panel.
    m_layout.reset();
    for (StoryboardModel* model : m_models) {
        delete model;
    }
    // The second test leaves alone an editor that has since been attached to another panel.
    if (m_shotEditor && m_shotEditor->GetStoryboard() == this) {
        m_shotEditor->SetStoryboard(nullptr);
    }
}

void Storyboard::SetCameraController(CameraController* controller)
{
    m_controller = controller;
}

void Storyboard::SetRenderer(Renderer* renderer)
{
    m_renderer = renderer;
}

void Storyboard::SetViewHistory(ViewHistory* viewHistory)
{
    m_viewHistory = viewHistory;
}

void Storyboard::SetShotEditor(ShotEditor* editor)
{
    // An earlier editor is detached only if it still points here. This does not leave the shot
    // being edited; a caller that needs its edits applied calls CloseShotEditor first, as Shutdown
    // does.
    if (m_shotEditor && m_shotEditor != editor && m_shotEditor->GetStoryboard() == this) {
        m_shotEditor->SetStoryboard(nullptr);
    }
    m_shotEditor = editor;
    if (editor) {
        editor->SetStoryboard(this);
    }
}

void Storyboard::SetUndoQueue(UndoQueue* queue)
{
    m_undoQueue = queue;
}

bool Storyboard::Initialize()
{
    // This runs through AddModel and so through Clear: initializing a second time destroys the
    // present models and empties the undo queue.
    CreateDefaultModel();
    m_icons->LoadHostResources();
    return true;
}

bool Storyboard::Shutdown()
{
    // Emptied before it is detached: the editor must not keep a shot of the models cleared next.
    CloseShotEditor();
    SetShotEditor(nullptr);
    Clear();
    m_icons->ReleaseWalkIcons();
    // Needs the renderer still attached, because hiding releases the panel's textures. A panel
    // that is already hidden returns at once, and its listeners hear nothing.
    SetVisible(false);
    return true;
}

// Playback steps first, so that the fade and the playing state used below belong to this frame;
// then come the cursor, the tiles and the drawing. The returns after the step skip drawing only,
// which lets playback go on while the panel is hidden.
void Storyboard::Update(bool drawPanel)
{
    if (!m_controller || !m_renderer) {
        return;
    }
    if (WalkRecorder* recorder = m_playback->GetWalkRecorder()) {
        recorder->Draw();
        // The panel is not drawn during a recording, so the pointer must not count as being over
        // it.
        m_hover->SetPointerOverPanel(false);
        return;
    }
    m_playback->Step();
    const float alpha = m_playback->GetFadeAlpha();
    const bool playing = m_playback->IsPlaying();
    if (m_mode == Presentation) {
        // Set again in each presentation frame, so the default cursor comes back by itself once
        // playback ends. In editing mode the cursor is touched only over the panel and is
        // otherwise left to the host.
        m_renderer->SetCursor(playing ? 0 : Renderer::kDefaultCursor);
    } else if (m_hover->IsPointerOverPanel()) {
        m_renderer->SetCursor(Renderer::kDefaultCursor);
    }
    if ((!m_visible && alpha <= 0.0f) || (m_mode == Presentation && playing)) {
        // A hidden panel gets past this test while a fade is under way in editing mode, because
        // playback does not depend on the panel being shown.
        return;
    }
    if (drawPanel) {
        Refresh();
    } else {
        m_hover->SetPointerOverPanel(false);
    }
    // The halves are doubles, so a width of 801 gives 400.5 and not 400.
    const double hw = m_viewportWidth * 0.5;
    const double hh = m_viewportHeight * 0.5;
    if (!m_renderer->BeginOverlay(Rect(hw, hh, hw, hh), m_controller->GetCurrentPose(), 0)) {
        return;
    }
    if (alpha > 0.0f) {
        // Drawn before the panel, which therefore stays visible on top of even a full fade.
        m_painter->DrawFade(alpha, m_playback->GetFadeLevel());
    }
    if (m_visible && drawPanel) {
        m_painter->DrawPanel();
    }
    // Pairs with the BeginOverlay that succeeded above; a return added between the two would leave
    // the overlay open.
    m_renderer->EndOverlay();
}

bool Storyboard::OnMouseMove(int32_t x, int32_t y)
{
    return m_input->OnMouseMove(x, y);
}

bool Storyboard::OnLeftButtonDown(int32_t x, int32_t y)
{
    return m_input->OnLeftButtonDown(x, y);
}

bool Storyboard::OnLeftButtonUp(int32_t x, int32_t y)
{
    return m_input->OnLeftButtonUp(x, y);
}

bool Storyboard::OnDragButtonDown(int32_t x, int32_t y)
{
    return m_input->OnDragButtonDown(x, y);
}

bool Storyboard::OnDragButtonUp(int32_t x, int32_t y)
{
    return m_input->OnDragButtonUp(x, y);
}

bool Storyboard::OnKeyDown(int32_t key)
{
    return m_input->OnKeyDown(key);
}

bool Storyboard::OnKeyUp(int32_t key)
{
    return m_input->OnKeyUp(key);
}

bool Storyboard::ReportHoveredTiles()
{
    return m_hover->ReportHoveredTiles();
}

std::vector<StoryboardListener*> Storyboard::Listeners() const
{
    // The set is sorted by pointer, so listeners are called in address order, not in the order
    // they were added.
    return std::vector<StoryboardListener*>(m_listeners.begin(), m_listeners.end());
}

void Storyboard::Announce(int code) const
{
    // A listener that an earlier one removes during this round is still in the copy and gets its
    // call, so it must stay alive until the round is over.
    for (StoryboardListener* l : Listeners()) {
        l->OnAction(code);
    }
}

bool Storyboard::AddListener(StoryboardListener* listener)
{
    if (!listener) {
        return false;
    }
    m_listeners.insert(listener);
    return true;
}

void Storyboard::RemoveListener(StoryboardListener* listener)
{
    m_listeners.erase(listener);
}

void Storyboard::AddModel(StoryboardModel* model)
{
    if (!model) {
        return;
    }
    // The new model must not be one the panel already holds, since Clear deletes those before the
    // new one is stored.
    Clear();
    m_models.push_back(model);
    Refresh();
}

void Storyboard::CreateDefaultModel()
{
    auto* model = new StoryboardModel();
    model->name.clear();
    AddModel(model);
}

StoryboardModel* Storyboard::GetModel() const
{
    return m_models.empty() ? nullptr : m_models.front();
}

void Storyboard::AppendSequence(Sequence* sequence)
{
    StoryboardModel* model = GetModel();
    if (!model || !sequence) {
        // Nothing is taken over on this path: the caller still owns the sequence.
        return;
    }
    model->AppendSequence(sequence);
    Invalidate();
}

// A shot has no link back to its sequence, so the sequences are asked one after another. Shots are
// told apart by address, and an equal copy is not found.
Sequence* Storyboard::FindSequenceOfShot(const Shot* shot) const
{
    if (!shot) {
        return nullptr;
    }
    for (const StoryboardModel* model : m_models) {
        for (std::size_t i = 0; i < model->GetSequenceCount(); ++i) {
            Sequence* sequence = model->GetSequence(i);
            if (sequence && sequence->ContainsShot(shot)) {
                return sequence;
            }
        }
    }
    return nullptr;
}

void Storyboard::SetViewportSize(int32_t width, int32_t height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
    // Discard only drops the tiles, where Invalidate would also lay them out again at once. The
    // new layout is made by the next Refresh, which Update calls before it draws the panel.
    m_layout->Discard();
    if (m_visible && m_controller) {
        m_controller->Redraw();
    }
}

void Storyboard::SetMargins(int32_t x, int32_t y)
{
    // The comparison uses the stored form with the 15 added: SetMargins(0, 0) on a new panel
    // matches the default of 15 and does nothing.
    if (m_marginLeft == x + 15 && m_marginTop == y + 15) {
        return;
    }
    m_marginLeft = x + 15;
    m_marginTop = y + 15;
    Invalidate();
}

void Storyboard::SetMode(int32_t mode)
{
    if (mode == m_mode) {
        return;
    }
    // Stored before Invalidate, because the layout depends on the mode: presentation has no add
    // tiles.
    m_mode = mode;
    Invalidate();
    if (m_controller) {
        m_controller->Redraw();
    }
    if (mode == Presentation) {
        CloseShotEditor();
    }
    // A mode change made while the panel is hidden is not announced here; listeners learn the mode
    // from OnShown when the panel next appears.
    if (m_visible) {
        for (StoryboardListener* l : Listeners()) {
            l->OnModeChanged(mode);
        }
    }
}

void Storyboard::SetVisible(bool visible)
{
    if (visible == m_visible) {
        return;
    }
    // Stored before anything else is called, so that the editor and the listeners already see the
    // new state when they ask the panel.
    m_visible = visible;
    m_hover->SetPointerOverPanel(false);
    if (visible) {
        // Kept in a variable so that both calls run, and in this order: the hover is worked out on
        // the tiles that the layout has just made.
        const bool laidOut = Relayout();
        if ((UpdateHover() || laidOut) && m_controller) {
            m_controller->Redraw();
        }
    }
    if (m_controller) {
        // Needed for hiding as well, so that a frame without the panel replaces the last one.
        m_controller->Redraw();
    }
    if (!visible) {
        CloseShotEditor();
    }
    for (StoryboardListener* l : Listeners()) {
        if (visible) {
            l->OnShown(m_mode);
        } else {
            l->OnHidden();
        }
    }
    if (m_renderer) {
        // The panel's images are loaded while it shows, and 94-97 for the host's own use.
        const auto use = [this, visible](int first, int last) {
            // The return at the top lets this run only on a real change of visibility, so each
            // acquire is matched by one release as long as the same renderer stays attached.
            // Swapping the renderer while the panel shows would break that pairing.
            for (int id = first; id <= last; ++id) {
                if (visible) {
                    m_renderer->AcquireTexture(id);
                } else {
                    m_renderer->ReleaseTexture(id);
                }
            }
        };
        use(kFirstIconId, kLastIconId);
        use(94, 97);
        m_renderer->UpdateResources();
    }
}

void Storyboard::Clear()
{
    // Comes first because leaving a shot writes the view's edits into it and refreshes its icons,
    // which needs both the shot and the icon caches.
    CloseShotEditor();
    m_layout->Reset();
    m_icons->Clear();
    // Nothing may point into the models once they are gone.
    Stop();
    m_playback->Reset();
    m_input->CancelTileDrag();
    // The attached queue's commands point into the models: none may outlive them.
    if (m_undoQueue) {
        m_undoQueue->Clear();
    }
    // Until the list is emptied below, GetModel would return a deleted model, so a model's
    // destructor must not ask the panel for it.
    for (StoryboardModel* model : m_models) {
        delete model;
    }
    m_models.clear();
}

// Drops what the parts hold for this address. The shot is neither taken out of its sequence nor
// deleted; that stays with the caller.
void Storyboard::ForgetShot(Sequence* sequence, Shot* shot)
{
    if (!shot) {
        return;
    }
    m_playback->ForgetShot(shot);
    m_input->ForgetShot(shot);
    m_layout->ForgetShot(shot);
    m_icons->ForgetShot(shot);
    // ForgetSequence passes null and drops the sequence's own icons itself, once instead of once
    // per shot.
    if (sequence) {
        // The sequence's tile shows its first shot, which may have been this one.
        ForgetSequenceThumbnail(sequence);
        ForgetSequenceLabel(sequence);
    }
    Invalidate();
}

void Storyboard::ForgetSequence(Sequence* sequence)
{
    if (!sequence) {
        return;
    }
    m_playback->ForgetSequence(sequence);
    // The sequence must still list its shots at this point; one emptied beforehand would leave
    // their selections and icons behind. Each call also invalidates, so a sequence of 5 shots
    // causes 6 invalidations with the one at the end.
    for (std::size_t i = 0; i < sequence->GetShotCount(); ++i) {
        ForgetShot(nullptr, sequence->GetShot(i));
    }
    m_input->ForgetSequence(sequence);
    m_layout->ForgetSequence(sequence);
    ForgetSequenceThumbnail(sequence);
    ForgetSequenceLabel(sequence);
    Invalidate();
}

// Virtual, so a derived panel also receives the invalidations made inside this class, such as
// those of ForgetShot. SetViewportSize goes to the layout directly and does not pass through here.
void Storyboard::Invalidate()
{
    m_layout->Invalidate();
}

std::size_t Storyboard::InvalidationCount() const
{
    return m_layout->InvalidationCount();
}

void Storyboard::Refresh()
{
    m_layout->Refresh();
}

bool Storyboard::Relayout()
{
    return m_layout->Relayout();
}

void Storyboard::ClampSequenceScroll()
{
    m_layout->ClampSequenceScroll();
}

bool Storyboard::UpdateHover()
{
    return m_hover->Update();
}

bool Storyboard::IsTileAbove(int strip, std::size_t a, std::size_t b) const
{
    return m_hover->IsTileAbove(strip, a, b);
}

const std::vector<SequenceTile>& Storyboard::GetSequenceTiles() const
{
    return m_layout->SequenceTiles();
}

const std::vector<ShotTile>& Storyboard::GetShotTiles() const
{
    return m_layout->ShotTiles();
}

int32_t Storyboard::GetSequenceScroll() const
{
    return m_layout->GetSequenceScroll();
}

void Storyboard::SetSequenceScroll(int32_t scroll)
{
    m_layout->SetSequenceScroll(scroll);
}

int32_t Storyboard::GetShotScroll() const
{
    return m_layout->GetShotScroll();
}

bool Storyboard::IsPointerOverPanel() const
{
    return m_hover->IsPointerOverPanel();
}

bool Storyboard::GetControlHover(int button) const
{
    return m_hover->GetControlHover(button);
}

Sequence* Storyboard::GetSelectedSequence(const StoryboardModel* model) const
{
    return m_layout->GetSelectedSequence(model);
}

Shot* Storyboard::GetSelectedShot(const Sequence* sequence) const
{
    return m_layout->GetSelectedShot(sequence);
}

ResourceIcon2D* Storyboard::GetIcon(int id) const
{
    return m_icons->Get(id);
}

Sequence* Storyboard::GetHoveredSequence() const
{
    return m_hover->GetHoveredSequence();
}

Shot* Storyboard::GetHoveredShot() const
{
    return m_hover->GetHoveredShot();
}

Shot* Storyboard::GetReportedShot() const
{
    return m_hover->GetReportedShot();
}

int64_t Storyboard::GetReportedSequenceTile() const
{
    return m_hover->GetReportedSequenceTile();
}

std::wstring Storyboard::GetToolTip() const
{
    return m_hover->GetToolTip();
}

void Storyboard::ForgetSequenceThumbnail(Sequence* sequence)
{
    m_icons->ForgetSequenceThumbnail(sequence);
}

void Storyboard::ForgetSequenceLabel(Sequence* sequence)
{
    m_icons->ForgetSequenceLabel(sequence);
}

// The shot's icons are rendered at once, while the sequence's are only dropped and made again by
// the layout that Invalidate starts. That call therefore has to stay last.
void Storyboard::RefreshShotIcons(Sequence* sequence, Shot* shot)
{
    if (!shot) {
        return;
    }
    m_icons->RenderShotThumbnail(shot);
    // The sequence's tile pictures its first shot, so a change to the third shot leaves that
    // thumbnail in place.
    if (sequence && sequence->GetFirstShot() == shot) {
        ForgetSequenceThumbnail(sequence);
    }
    m_icons->RenderShotLabel(shot);
    // Unlike the thumbnail, the label is dropped whichever of the shots changed. The sequence may
    // be null here and is passed on as it is.
    ForgetSequenceLabel(sequence);
    Invalidate();
}

Icon2D* Storyboard::GetShotThumbnail(const Shot* shot) const
{
    return m_icons->GetShotThumbnail(shot);
}

Icon2D* Storyboard::GetShotLabel(const Shot* shot) const
{
    return m_icons->GetShotLabel(shot);
}

Icon2D* Storyboard::GetSequenceThumbnail(const Sequence* sequence) const
{
    return m_icons->GetSequenceThumbnail(sequence);
}

Icon2D* Storyboard::GetSequenceLabel(const Sequence* sequence) const
{
    return m_icons->GetSequenceLabel(sequence);
}

void Storyboard::NameNewSequence(StoryboardModel* model, Sequence* sequence)
{
    m_editing->NameNewSequence(model, sequence);
}

void Storyboard::NameNewShot(Sequence* sequence, Shot* shot)
{
    m_editing->NameNewShot(sequence, shot);
}

Shot* Storyboard::AddShot(Sequence* sequence, bool isNewSequence)
{
    return m_editing->AddShot(sequence, isNewSequence);
}

bool Storyboard::EditShot(Shot* shot)
{
    return m_editing->EditShot(shot);
}

void Storyboard::DeleteShot(Shot* shot)
{
    m_editing->DeleteShot(shot);
}

void Storyboard::DeleteSequence(Sequence* sequence)
{
    m_editing->DeleteSequence(sequence);
}

void Storyboard::DeleteEmptySequence(Sequence* sequence)
{
    m_editing->DeleteEmptySequence(sequence);
}

void Storyboard::MoveShot(Shot* shot, Shot* before)
{
    m_editing->MoveShot(shot, before);
}

void Storyboard::MoveSequence(Sequence* sequence, Sequence* before)
{
    m_editing->MoveSequence(sequence, before);
}

Shot* Storyboard::GetEditedShot() const
{
    return m_editing->GetEditedShot();
}

void Storyboard::CloseShotEditor()
{
    m_editing->CloseShotEditor();
}

bool Storyboard::PlayModel(StoryboardModel* model)
{
    return m_playback->PlayModel(model);
}

bool Storyboard::PlaySequence(Sequence* sequence)
{
    return m_playback->PlaySequence(sequence);
}

bool Storyboard::PlayShot(Shot* shot)
{
    return m_playback->PlayShot(shot);
}

// ShotEditor::Play calls this after the view's edits have gone into the shot, so the preview shows
// them.
bool Storyboard::PreviewShot(Shot* shot, bool repeat)
{
    return m_playback->PreviewShot(shot, repeat);
}

// ShotEditor calls this whenever it leaves a shot, whether or not anything plays, so false is an
// ordinary answer there.
bool Storyboard::Stop()
{
    return m_playback->Stop();
}

bool Storyboard::Pause()
{
    return m_playback->Pause();
}

bool Storyboard::Resume()
{
    return m_playback->Resume();
}

void Storyboard::StopAll()
{
    m_playback->StopAll();
}

bool Storyboard::GoToPose(const CameraPose* pose)
{
    return m_playback->GoToPose(pose);
}

bool Storyboard::GoToSequence(Sequence* sequence)
{
    return m_playback->GoToSequence(sequence);
}

bool Storyboard::ShowSequenceProperties(Sequence* sequence)
{
    return m_playback->ShowSequenceProperties(sequence);
}

bool Storyboard::IsPlaying() const
{
    return m_playback->IsPlaying();
}

bool Storyboard::IsPaused() const
{
    return m_playback->IsPaused();
}

bool Storyboard::IsPreviewing() const
{
    return m_playback->IsPreviewing();
}

bool Storyboard::IsLooping() const
{
    return m_playback->IsLooping();
}

void Storyboard::SetLoop(bool loop)
{
    m_playback->SetLoop(loop);
}

Shot* Storyboard::GetCurrentShot() const
{
    return m_playback->GetCurrentShot();
}

Sequence* Storyboard::GetPlaySequence() const
{
    return m_playback->GetPlaySequence();
}

// Holds what the last playback step left; Update reads it right after stepping and opens the
// overlay for it even when the panel is hidden.
float Storyboard::GetFadeAlpha() const
{
    return m_playback->GetFadeAlpha();
}

float Storyboard::GetFadeLevel() const
{
    return m_playback->GetFadeLevel();
}

bool Storyboard::CanStartWalk() const
{
    return m_playback->CanStartWalk();
}

bool Storyboard::StartWalkRecording()
{
    return m_playback->StartWalkRecording();
}

// ShotEditor::StopRecording ends here, which means that setting another shot or closing the editor
// throws a running recording away instead of finishing it.
bool Storyboard::CancelWalkRecording()
{
    return m_playback->CancelWalkRecording();
}

// The recorder is gone after this call, so the caller must not use the pointer again.
// ShotEditor::TakeRecording copies the poses and summed times into the shot's keys, and nothing in
// the shot refers to the recorder.
void Storyboard::FinishWalkRecording(WalkRecorder* recorder)
{
    m_playback->FinishWalkRecording(recorder);
}

bool Storyboard::IsWalkRecording() const
{
    // The recorder's existence is the recording state. There is no separate flag to keep in step,
    // and Update makes the same test.
    return m_playback->GetWalkRecorder() != nullptr;
}

WalkRecorder* Storyboard::GetWalkRecorder() const
{
    return m_playback->GetWalkRecorder();
}

void Storyboard::NotifyWalkRecorder(double time, intptr_t value)
{
    m_playback->NotifyWalkRecorder(time, value);
}

} // namespace Vireo
