/*
 * Passes what undoable storyboard edits need on to the panel and its shot editor. Each helper
 * checks for the panel first, so a command made without one does nothing here.
 */
#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"

namespace Vireo {

void StoryboardUndoCommand::Refresh() const
{
    if (m_storyboard) {
        m_storyboard->Invalidate();
    }
}

void StoryboardUndoCommand::CloseEditorOn(const Sequence* sequence, const Shot* shot) const
{
    ShotEditor* editor = m_storyboard ? m_storyboard->GetShotEditor() : nullptr;
    Shot* edited = editor ? editor->GetShot() : nullptr;
    // The edited shot must still be in the sequence when this runs: once ContainsShot denies it,
    // the editor keeps its shot, even if that is the very shot passed in.
    if (!edited || !sequence || !sequence->ContainsShot(edited) || (shot && edited != shot)) {
        return;
    }
    editor->SetShot(nullptr, nullptr, false, false);
}

void StoryboardUndoCommand::EditShot(Shot* shot) const
{
    if (m_storyboard) {
        m_storyboard->EditShot(shot);
    }
}

void StoryboardUndoCommand::ForgetSequenceThumbnail(Sequence* sequence) const
{
    if (m_storyboard) {
        m_storyboard->ForgetSequenceThumbnail(sequence);
    }
}

void StoryboardUndoCommand::TakenOut(Sequence* sequence, Shot* shot) const
{
    if (!m_storyboard) {
        return;
    }
    if (shot) {
        m_storyboard->ForgetShot(sequence, shot);
    } else {
        m_storyboard->ForgetSequence(sequence);
    }
}

} // namespace Vireo
