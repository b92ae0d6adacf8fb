#pragma once
// Moving a sequence in front of another (or to the end); undo puts it back in front of the
// sequence that followed it. Owns nothing.

#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class StoryboardModel;

class VIREO_YMR_EXPORT MoveSequenceCommand : public StoryboardUndoCommand
{
public:
    // before null: to the end. Remembers the sequence that follows it now.
    MoveSequenceCommand(Storyboard* storyboard, StoryboardModel* model, Sequence* sequence, Sequence* before);

    bool Do() override;
    void Undo() override;

private:
    StoryboardModel* m_model;
    Sequence* m_sequence;
    Sequence* m_before;
    Sequence* m_oldNext;
};

} // namespace Vireo
