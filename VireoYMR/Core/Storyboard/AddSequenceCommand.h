#pragma once
// Adding a sequence to the model (undo takes it out again and keeps it).

#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class StoryboardModel;

class VIREO_YMR_EXPORT AddSequenceCommand : public StoryboardUndoCommand
{
public:
    AddSequenceCommand(Storyboard* storyboard, StoryboardModel* model, Sequence* sequence);
    // Destroys the sequence while the command holds it.
    ~AddSequenceCommand() override;

    // Appends the sequence; a sequence of one shot opens that shot in the editor.
    bool Do() override;
    void Undo() override;

private:
    StoryboardModel* m_model;
    Sequence* m_sequence;
    bool m_owned = false;
};

} // namespace Vireo
