/*
 * Moves a sequence within the model and back, remembering its place by the neighbour that followed
 * it.
 */
#include "VireoYMR/Core/Storyboard/MoveSequenceCommand.h"

#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

namespace Vireo {

MoveSequenceCommand::MoveSequenceCommand(Storyboard* storyboard, StoryboardModel* model, Sequence* sequence,
                                         Sequence* before)
    : StoryboardUndoCommand(storyboard), m_model(model), m_sequence(sequence), m_before(before),
      m_oldNext(nullptr)
{
    if (model) {
        const std::size_t at = model->IndexOfSequence(sequence);
        if (at != StoryboardModel::npos) {
            // In A B C, moving A to the end stores B here; undo then moves A in front of B and
            // restores the order.
            m_oldNext = model->GetSequence(at + 1);
        }
    }
}

bool MoveSequenceCommand::Do()
{
    if (!m_model) {
        return false;
    }
    m_model->MoveSequence(m_sequence, m_before);
    Refresh();
    return true;
}

void MoveSequenceCommand::Undo()
{
    if (!m_model) {
        return;
    }
    m_model->MoveSequence(m_sequence, m_oldNext);
    Refresh();
}

} // namespace Vireo
