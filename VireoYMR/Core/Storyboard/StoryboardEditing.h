#pragma once
// The storyboard panel's edits: adding, opening, deleting and moving shots and sequences (through
// the undo queue when one is attached), naming new ones, and the shot editor's shot.

namespace Vireo {

class Sequence;
class Shot;
class Storyboard;
class StoryboardModel;

class StoryboardEditing
{
public:
    explicit StoryboardEditing(Storyboard& panel) : m_panel(panel) {}

    // See the Storyboard operations of the same names.
    Shot* AddShot(Sequence* sequence, bool isNewSequence);
    bool EditShot(Shot* shot);
    void DeleteShot(Shot* shot);
    void DeleteSequence(Sequence* sequence);
    void DeleteEmptySequence(Sequence* sequence);
    void MoveShot(Shot* shot, Shot* before);
    void MoveSequence(Sequence* sequence, Sequence* before);
    void NameNewSequence(StoryboardModel* model, Sequence* sequence);
    void NameNewShot(Sequence* sequence, Shot* shot);
    Shot* GetEditedShot() const;
    void CloseShotEditor();

private:
    Storyboard& m_panel;
};

} // namespace Vireo
