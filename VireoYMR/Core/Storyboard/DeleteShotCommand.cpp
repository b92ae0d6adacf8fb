/*
 * Takes a shot out of its sequence and holds it, so that undo can insert the same object at the
 * index noted at construction.
 */
#include "VireoYMR/Core/Storyboard/DeleteShotCommand.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"

namespace Vireo {

DeleteShotCommand::DeleteShotCommand(Storyboard* storyboard, Sequence* sequence, Shot* shot)
    : StoryboardUndoCommand(storyboard), m_sequence(sequence), m_shot(shot),
      m_index(sequence ? sequence->IndexOfShot(shot) : Sequence::npos)
{
}

DeleteShotCommand::~DeleteShotCommand()
{
    if (m_owned) {
        delete m_shot;
    }
}

bool DeleteShotCommand::Do()
{
    if (!m_sequence || !m_shot) {
        return false;
    }
    CloseEditorOn(m_sequence, m_shot);
    const bool removed = m_sequence->RemoveShot(m_shot) != nullptr;
    if (removed) {
        m_owned = true;
        TakenOut(m_sequence, m_shot);
    }
    Refresh();
    return removed;
}

void DeleteShotCommand::Undo()
{
    // Holding the shot implies that Do removed it, so m_sequence is not null here and a repeated
    // undo does nothing.
    if (!m_owned) {
        return;
    }
    m_sequence->InsertShot(m_index, m_shot);
    m_owned = false;
    Refresh();
}

} // namespace Vireo
