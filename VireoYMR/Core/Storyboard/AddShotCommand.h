#pragma once
// Adding a shot to a sequence (undo takes it out again and keeps it).

#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT AddShotCommand : public StoryboardUndoCommand
{
public:
    AddShotCommand(Storyboard* storyboard, Sequence* sequence, Shot* shot);
    // Destroys the shot while the command holds it.
    ~AddShotCommand() override;

    // Appends the shot and opens it in the editor.
    bool Do() override;
    void Undo() override;

private:
    Sequence* m_sequence;
    Shot* m_shot;
    bool m_owned = false;
};

} // namespace Vireo
