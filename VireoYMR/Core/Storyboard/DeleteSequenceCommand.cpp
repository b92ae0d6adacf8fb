/*
 * Takes a sequence out of the model and holds it, so that undo can insert the same object at the
 * index noted at construction.
 */
#include "VireoYMR/Core/Storyboard/DeleteSequenceCommand.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

namespace Vireo {

DeleteSequenceCommand::DeleteSequenceCommand(Storyboard* storyboard, StoryboardModel* model,
                                             Sequence* sequence)
    : StoryboardUndoCommand(storyboard), m_model(model), m_sequence(sequence),
      m_index(model ? model->IndexOfSequence(sequence) : StoryboardModel::npos)
{
}

DeleteSequenceCommand::~DeleteSequenceCommand()
{
    if (m_owned) {
        delete m_sequence;
    }
}

bool DeleteSequenceCommand::Do()
{
    if (!m_model || !m_sequence) {
        return false;
    }
    CloseEditorOn(m_sequence);
    const bool removed = m_model->RemoveSequence(m_sequence) != nullptr;
    if (removed) {
        m_owned = true;
        TakenOut(m_sequence);
    }
    Refresh();
    return removed;
}

void DeleteSequenceCommand::Undo()
{
    // m_owned is set only after a successful removal, so past this check the model and the
    // sequence are not null, and a second undo does nothing.
    if (!m_owned) {
        return;
    }
    m_model->InsertSequence(m_index, m_sequence);
    m_owned = false;
    Refresh();
}

} // namespace Vireo
