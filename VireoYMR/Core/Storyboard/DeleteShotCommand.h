#pragma once
// Deleting a shot from its sequence: the command keeps it until undo puts it back at its place.

#include "VireoYMR/Core/Storyboard/StoryboardUndoCommand.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>

namespace Vireo {

class VIREO_YMR_EXPORT DeleteShotCommand : public StoryboardUndoCommand
{
public:
    // Remembers the shot's position in the sequence now.
    DeleteShotCommand(Storyboard* storyboard, Sequence* sequence, Shot* shot);
    // Destroys the shot while the command holds it.
    ~DeleteShotCommand() override;

    // False when the sequence does not hold the shot.
    bool Do() override;
    void Undo() override;

    std::size_t GetIndex() const { return m_index; }

private:
    Sequence* m_sequence;
    Shot* m_shot;
    std::size_t m_index;
    bool m_owned = false;
};

} // namespace Vireo
