#pragma once
// Moving a shot in front of another of its sequence (or to the end); undo puts it back in front of
// the shot that followed it. Owns nothing.

#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT MoveShotCommand : public StoryboardUndoCommand
{
public:
    // before null: to the end. Remembers the shot that follows it now.
    MoveShotCommand(Storyboard* storyboard, Sequence* sequence, Shot* shot, Shot* before);

    bool Do() override;
    void Undo() override;

private:
    Sequence* m_sequence;
    Shot* m_shot;
    Shot* m_before;
    Shot* m_oldNext;
};

} // namespace Vireo
