/*
 * Appends a shot to a sequence and takes it out again on undo, with m_owned telling whether the
 * command has to destroy it.
 */
#include "VireoYMR/Core/Storyboard/AddShotCommand.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

namespace Vireo {

AddShotCommand::AddShotCommand(Storyboard* storyboard, Sequence* sequence, Shot* shot)
    : StoryboardUndoCommand(storyboard), m_sequence(sequence), m_shot(shot)
{
}

AddShotCommand::~AddShotCommand()
{
    if (m_owned) {
        delete m_shot;
    }
}

bool AddShotCommand::Do()
{
    if (!m_sequence || !m_shot) {
        return false;
    }
    m_sequence->AppendShot(m_shot);
    m_owned = false;
    Refresh();
    EditShot(m_shot);
    return true;
}

void AddShotCommand::Undo()
{
    if (!m_sequence || !m_shot) {
        return;
    }
    CloseEditorOn(m_sequence, m_shot);
    // RemoveShot returns null for an absent shot, and the command then must not claim it, or its
    // destructor would delete it.
    if (m_sequence->RemoveShot(m_shot)) {
        m_owned = true;
        TakenOut(m_sequence, m_shot);
    }
    Refresh();
}

} // namespace Vireo
