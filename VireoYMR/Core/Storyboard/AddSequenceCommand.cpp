/*
 * Appends a sequence to the model and takes it out again on undo, with m_owned telling whether the
 * command has to destroy it.
 */
#include "VireoYMR/Core/Storyboard/AddSequenceCommand.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

namespace Vireo {

AddSequenceCommand::AddSequenceCommand(Storyboard* storyboard, StoryboardModel* model, Sequence* sequence)
    : StoryboardUndoCommand(storyboard), m_model(model), m_sequence(sequence)
{
}

AddSequenceCommand::~AddSequenceCommand()
{
    if (m_owned) {
        delete m_sequence;
    }
}

bool AddSequenceCommand::Do()
{
    if (!m_model || !m_sequence) {
        return false;
    }
    m_model->AppendSequence(m_sequence);
    m_owned = false;
    Refresh();
    if (m_sequence->GetShotCount() == 1) {
        EditShot(m_sequence->GetShot(0));
    }
    return true;
}

void AddSequenceCommand::Undo()
{
    if (!m_model || !m_sequence) {
        return;
    }
    CloseEditorOn(m_sequence);
    // Ownership passes to the command only if the model really gave the sequence up; otherwise the
    // destructor would delete one that the model still holds.
    if (m_model->RemoveSequence(m_sequence)) {
        m_owned = true;
        TakenOut(m_sequence);
    }
    Refresh();
}

} // namespace Vireo
