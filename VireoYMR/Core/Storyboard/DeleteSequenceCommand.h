#pragma once
// Deleting a sequence from the model: the command keeps it until undo puts it back at its place.

#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>

namespace Vireo {

class StoryboardModel;

class VIREO_YMR_EXPORT DeleteSequenceCommand : public StoryboardUndoCommand
{
public:
    // Remembers the sequence's position in the model now.
    DeleteSequenceCommand(Storyboard* storyboard, StoryboardModel* model, Sequence* sequence);
    // Destroys the sequence while the command holds it.
    ~DeleteSequenceCommand() override;

    // False when the model does not hold the sequence.
    bool Do() override;
    void Undo() override;

    std::size_t GetIndex() const { return m_index; }

private:
    StoryboardModel* m_model;
    Sequence* m_sequence;
    std::size_t m_index;
    bool m_owned = false;
};

} // namespace Vireo
