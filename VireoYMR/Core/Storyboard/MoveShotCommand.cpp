/*
 * Moves a shot within its sequence and back, remembering its place by the neighbour that followed
 * it.
 */
#include "VireoYMR/Core/Storyboard/MoveShotCommand.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"

namespace Vireo {

MoveShotCommand::MoveShotCommand(Storyboard* storyboard, Sequence* sequence, Shot* shot, Shot* before)
    : StoryboardUndoCommand(storyboard), m_sequence(sequence), m_shot(shot), m_before(before),
      m_oldNext(nullptr)
{
    if (sequence) {
        const std::size_t at = sequence->IndexOfShot(shot);
        if (at != Sequence::npos) {
            // For the last shot GetShot gives null, which MoveShot takes as the end. In A B C D,
            // moving B before D stores C, so undo turns A C B D back into A B C D.
            m_oldNext = sequence->GetShot(at + 1);
        }
    }
}

bool MoveShotCommand::Do()
{
    if (!m_sequence) {
        return false;
    }
    m_sequence->MoveShot(m_shot, m_before);
    ForgetSequenceThumbnail(m_sequence);
    Refresh();
    return true;
}

void MoveShotCommand::Undo()
{
    if (!m_sequence) {
        return;
    }
    m_sequence->MoveShot(m_shot, m_oldNext);
    ForgetSequenceThumbnail(m_sequence);
    Refresh();
}

} // namespace Vireo
