/*
 * Carries out the edits on a storyboard's sequences and shots: adding, opening for edit, deleting,
 * moving and naming. The methods work through the panel, which supplies the mode, model, layout,
 * icon cache, shot editor and undo queue, and the public edits do nothing outside Editing mode.
 * With an undo queue, deletions and moves are handed over as commands; without one they are
 * applied directly and the panel is invalidated. Editor, layout and icons must let go of an object
 * before it is deleted, because they refer to it by address.
 */
#include "VireoYMR/Core/Storyboard/StoryboardEditing.h"

#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/AddSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/AddShotCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteShotCommand.h"
#include "VireoYMR/Core/Storyboard/MoveSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/MoveShotCommand.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"
#include "VireoYMR/Core/Storyboard/StoryboardLayout.h"
#include "VireoYMR/Core/Storyboard/StoryboardListener.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Storyboard/StoryboardPlayback.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include <string>

namespace Vireo {

namespace {

// Ids under which the renderer is asked for the host's name templates.
constexpr int kSequenceNameString = 74;
constexpr int kShotNameString = 75;

// The template with its first "%d" replaced by n. Done by hand rather than by a printf of the
// host's text, which could hold other conversions.
std::wstring formatName(const std::wstring& pattern, int n)
{
    // A template without "%d" comes back unchanged, whatever n is. L"Shot #%d" with 3 gives "Shot
    // #3".
    std::wstring out = pattern;
    const std::size_t at = out.find(L"%d");
    if (at != std::wstring::npos) {
        out.replace(at, 2, std::to_wstring(n));
    }
    return out;
}

// The first name of the template, counting from 1, that taken() refuses; the built-in template
// when the host's yields none (one without a number). count + 1 numbers always hold a free one.
template <class Taken>
std::wstring freeName(const std::wstring& hostPattern, const wchar_t* builtIn, std::size_t count, Taken taken)
{
    // With two shots named "Shot #1" and "Shot #3", count is 2, numbers 1 to 3 are tried and "Shot
    // #2" is returned. A host template without a number yields the same text each time; once that
    // is taken, the built-in one gets its turn.
    for (const std::wstring& pattern : {hostPattern, std::wstring(builtIn)}) {
        if (pattern.empty()) {
            continue;
        }
        for (std::size_t n = 1; n <= count + 1; ++n) {
            const std::wstring name = formatName(pattern, int(n));
            if (!taken(name)) {
                return name;
            }
        }
    }
    // Last resort, not checked against taken().
    return formatName(builtIn, int(count + 1));
}

} // namespace

// Makes a shot from the current camera pose, appends it to the sequence and opens the editor on
// it. Returns null, with nothing changed, outside Editing mode or when the sequence, camera
// controller or editor is absent.
Shot* StoryboardEditing::AddShot(Sequence* sequence, bool isNewSequence)
{
    if (m_panel.GetMode() != Storyboard::Editing || !sequence || !m_panel.GetCameraController() ||
        !m_panel.GetShotEditor()) {
        return nullptr;
    }
    CameraPose pose;
    m_panel.GetCameraController()->CapturePose(pose);
    auto* shot = new Shot(pose);
    shot->type = pose.projection == 1 ? 8 : 2;
    Shot::ResetMotion(shot);
    // Naming comes before the append, so the sequence's count and names do not include the new
    // shot yet: in an empty sequence the search starts with count 0 and takes number 1.
    NameNewShot(sequence, shot);
    m_panel.GetIcons().RenderShotThumbnail(shot);
    m_panel.GetIcons().RenderShotLabel(shot);
    sequence->AppendShot(shot);
    m_panel.GetLayout().SelectShot(sequence, shot);
    m_panel.GetShotEditor()->SetShot(sequence, shot, isNewSequence, true);
    m_panel.GetShotEditor()->Show(0, 0, 0);
    if (m_panel.GetUndoQueue()) {
        // The shot is already appended, so a count of 1 means the sequence began with it, and the
        // undo step covers the whole sequence. Both pushes pass false because the change has been
        // made above; deletions and moves pass true and leave the change to the command.
        if (sequence->GetShotCount() == 1) {
            m_panel.GetUndoQueue()->Push(new AddSequenceCommand(&m_panel, m_panel.GetModel(), sequence),
                                         false);
        } else {
            m_panel.GetUndoQueue()->Push(new AddShotCommand(&m_panel, sequence, shot), false);
        }
    }
    for (StoryboardListener* l : m_panel.Listeners()) {
        l->OnStoryboardChanged();
    }
    return shot;
}

// Opens the editor on an existing shot. Refused while playing or paused.
bool StoryboardEditing::EditShot(Shot* shot)
{
    if (m_panel.GetMode() != Storyboard::Editing || m_panel.GetPlayback().IsPlaying() ||
        m_panel.GetPlayback().IsPaused()) {
        return false;
    }
    // These run before the shot is checked, so even a call that then returns false ends a walk
    // recording.
    m_panel.Stop();
    m_panel.CancelWalkRecording();
    Sequence* sequence = m_panel.FindSequenceOfShot(shot);
    if (!sequence || !shot || !m_panel.GetShotEditor()) {
        return false;
    }
    m_panel.GetShotEditor()->SetShot(sequence, shot, false, false);
    m_panel.GetShotEditor()->Show(0, 0, 0);
    StoryboardLayout& layout = m_panel.GetLayout();
    // Only a sequence that already has a selected shot gets its selection changed, and the panel
    // is redrawn only if it differs.
    if (layout.HasShotSelection(sequence) && layout.GetSelectedShot(sequence) != shot) {
        layout.SelectShot(sequence, shot);
        m_panel.Invalidate();
    }
    return true;
}

// Every reference to the shot is dropped first and the deletion comes last. Callers must not use
// the shot afterwards, nor the sequence if this was its only shot.
void StoryboardEditing::DeleteShot(Shot* shot)
{
    if (m_panel.GetMode() != Storyboard::Editing || m_panel.GetPlayback().IsPlaying() ||
        m_panel.GetPlayback().IsPaused()) {
        return;
    }
    m_panel.Stop();
    m_panel.CancelWalkRecording();
    Sequence* sequence = m_panel.FindSequenceOfShot(shot);
    if (!sequence) {
        return;
    }
    if (m_panel.GetShotEditor() && m_panel.GetShotEditor()->GetShot() == shot) {
        CloseShotEditor();
    }
    m_panel.GetLayout().ForgetShot(shot);
    // The sequence's thumbnail is dropped when its first shot goes; deleting a later shot leaves
    // it in place.
    if (sequence->GetFirstShot() == shot) {
        m_panel.ForgetSequenceThumbnail(sequence);
    }
    if (sequence->GetShotCount() == 1) {
        m_panel.ForgetSequenceLabel(sequence);
    }
    // Icons are kept by address: a later object at the same address must not show them.
    m_panel.GetIcons().ForgetShot(shot);
    if (!m_panel.GetUndoQueue()) {
        sequence->DeleteShot(shot);
        if (sequence->IsEmpty()) {
            DeleteEmptySequence(sequence);
        }
        m_panel.Invalidate();
        return;
    }
    // Nothing has been removed yet, so a count of 1 means this is the last shot and the sequence
    // goes with it.
    if (sequence->GetShotCount() == 1) {
        m_panel.GetUndoQueue()->Push(new DeleteSequenceCommand(&m_panel, m_panel.GetModel(), sequence), true);
    } else {
        m_panel.GetUndoQueue()->Push(new DeleteShotCommand(&m_panel, sequence, shot), true);
    }
}

// Looks through all of the panel's models for the owner, not just the current one. Does nothing
// for a sequence that still has shots.
void StoryboardEditing::DeleteEmptySequence(Sequence* sequence)
{
    if (!sequence || !sequence->IsEmpty()) {
        return;
    }
    m_panel.ForgetSequenceLabel(sequence);
    m_panel.ForgetSequenceThumbnail(sequence);
    for (StoryboardModel* model : m_panel.Models()) {
        if (model->ContainsSequence(sequence)) {
            m_panel.GetLayout().ForgetSequence(sequence);
            model->DeleteSequence(sequence);
            return;
        }
    }
}

void StoryboardEditing::DeleteSequence(Sequence* sequence)
{
    if (m_panel.GetMode() != Storyboard::Editing || !sequence) {
        return;
    }
    if (sequence->IsEmpty()) {
        DeleteEmptySequence(sequence);
        return;
    }
    // Last to first; the last deletion takes the sequence with it.
    for (std::size_t n = sequence->GetShotCount(); n > 0; --n) {
        // The count is read once, and the sequence is not touched after its last shot is gone.
        // Three shots go as indices 2, 1, 0; with an undo queue that makes two shot commands and
        // one sequence command. While playing or paused, DeleteShot refuses each of them and the
        // sequence stays.
        const bool last = n == 1;
        DeleteShot(sequence->GetShot(n - 1));
        if (last) {
            break;
        }
    }
}

void StoryboardEditing::MoveShot(Shot* shot, Shot* before)
{
    if (m_panel.GetMode() != Storyboard::Editing) {
        return;
    }
    Sequence* sequence = m_panel.FindSequenceOfShot(shot);
    if (!sequence) {
        return;
    }
    if (m_panel.GetShotEditor()) {
        if (m_panel.GetShotEditor()->IsOpen()) {
            m_panel.GetShotEditor()->Close(); // its edits go into the shot before it moves
        }
        // The editor can veto the move; the shot then stays where it was. Without an editor there
        // is no such check.
        if (!m_panel.GetShotEditor()->CanMoveShot(sequence, shot, before)) {
            return;
        }
    }
    if (m_panel.GetUndoQueue()) {
        m_panel.GetUndoQueue()->Push(new MoveShotCommand(&m_panel, sequence, shot, before), true);
    } else {
        sequence->MoveShot(shot, before);
        m_panel.ForgetSequenceThumbnail(sequence);
        m_panel.Invalidate();
    }
    // Puts the moved shot into the editor without calling Show.
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetShot(sequence, shot, false, false);
    }
}

// Works on the current model only, and passes both sequences on unchecked.
void StoryboardEditing::MoveSequence(Sequence* sequence, Sequence* before)
{
    StoryboardModel* model = m_panel.GetModel();
    if (m_panel.GetMode() != Storyboard::Editing || !model) {
        return;
    }
    if (m_panel.GetUndoQueue()) {
        m_panel.GetUndoQueue()->Push(new MoveSequenceCommand(&m_panel, model, sequence, before), true);
    } else {
        model->MoveSequence(sequence, before);
        m_panel.Invalidate();
    }
}

// Without a model nothing counts as taken, so the first number is used.
void StoryboardEditing::NameNewSequence(StoryboardModel* model, Sequence* sequence)
{
    if (!sequence) {
        return;
    }
    const std::wstring pattern =
        m_panel.GetRenderer() ? m_panel.GetRenderer()->GetResourcePath(kSequenceNameString) : std::wstring();
    const std::size_t count = model ? model->GetSequenceCount() : 0;
    sequence->name = freeName(pattern, L"Sequence #%d", count, [model](const std::wstring& name) {
        return model && model->FindSequence(name) != nullptr;
    });
}

// Names are kept apart within one sequence only: two sequences may each have a "Shot #1".
void StoryboardEditing::NameNewShot(Sequence* sequence, Shot* shot)
{
    if (!shot) {
        return;
    }
    const std::wstring pattern =
        m_panel.GetRenderer() ? m_panel.GetRenderer()->GetResourcePath(kShotNameString) : std::wstring();
    const std::size_t count = sequence ? sequence->GetShotCount() : 0;
    shot->name = freeName(pattern, L"Shot #%d", count, [sequence](const std::wstring& name) {
        return sequence && sequence->FindShot(name) != nullptr;
    });
}

Shot* StoryboardEditing::GetEditedShot() const
{
    return m_panel.GetShotEditor() ? m_panel.GetShotEditor()->GetShot() : nullptr;
}

// Empties the editor by setting no shot, so that it no longer refers to one about to be deleted.
// MoveShot calls Close instead, to keep the edits.
void StoryboardEditing::CloseShotEditor()
{
    if (m_panel.GetShotEditor()) {
        m_panel.GetShotEditor()->SetShot(nullptr, nullptr, false, false);
    }
}

} // namespace Vireo
