#pragma once
// The base of the storyboard's undoable edits. A command that takes a sequence or shot out of the
// storyboard owns it until it puts it back, and destroys it when the command itself is destroyed
// while owning it; so truncating or clearing the undo queue frees exactly the objects that are no
// longer in the storyboard, once.

#include "VireoYMR/Core/Undo/UndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class Sequence;
class Shot;
class Storyboard;

class VIREO_YMR_EXPORT StoryboardUndoCommand : public UndoCommand
{
public:
    // The panel (not owned, may be null) is refreshed after each step.
    explicit StoryboardUndoCommand(Storyboard* storyboard) : m_storyboard(storyboard) {}

    Storyboard* GetStoryboard() const { return m_storyboard; }

protected:
    void Refresh() const;
    // Empties the shot editor when it edits a shot of the sequence (or, with shot given, that
    // shot of it).
    void CloseEditorOn(const Sequence* sequence, const Shot* shot = nullptr) const;
    void EditShot(Shot* shot) const;
    void ForgetSequenceThumbnail(Sequence* sequence) const;
    // Tells the panel that the shot (of sequence) or, without a shot, the sequence left the
    // storyboard, so that its caches and selections let go of it.
    void TakenOut(Sequence* sequence, Shot* shot = nullptr) const;

private:
    Storyboard* m_storyboard;
};

} // namespace Vireo
