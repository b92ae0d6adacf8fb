/*
 * Checks that the storyboard's add, delete and move commands can be done, undone and redone
 * without losing order or objects. Commands go through the undo queue: pushing with true performs
 * them, with false records a change already made. While an object is out of the model its command
 * owns it, and the tests watch this through weak pointers to a path that the shot alone holds.
 */
#include "VireoYMR/Core/Storyboard/AddSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/AddShotCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteShotCommand.h"
#include "VireoYMR/Core/Storyboard/MoveSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/MoveShotCommand.h"

#include "StoryboardFixture.h"

using namespace Vireo;

namespace {

using Names = std::vector<std::wstring>;

class StoryboardCommands : public ymrtest::StoryboardFixture
{
};

TEST_F(StoryboardCommands, AddShotOpensTheEditorAndUndoClosesItFirst)
{
    Sequence* s = sequence(L"S", {L"a"});
    model->AppendSequence(s);
    Shot* b = shot(L"b");
    std::weak_ptr<CameraPath> bAlive = b->path;
    queue.Push(new AddShotCommand(&panel, s, b), true);
    EXPECT_EQ(names(s), (Names{L"a", L"b"}));
    EXPECT_EQ(editor.GetShot(), b);
    EXPECT_TRUE(editor.visible);

    editor.calls.clear();
    // Undo closes the editor before the shot leaves the sequence: pending edits are applied first,
    // then the editor is hidden. Otherwise it would be left editing a shot that is no longer
    // there.
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(editor.GetShot(), nullptr);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"SyncShot(1)", "SetVisible(0)"}));
    EXPECT_EQ(names(s), (Names{L"a"}));
    ASSERT_TRUE(queue.Redo());
    EXPECT_EQ(editor.GetShot(), b) << "redo opens the shot again";
    EXPECT_EQ(names(s), (Names{L"a", L"b"}));

    queue.Undo();
    // Pushing after an undo drops the undone command, and with it the shot b that it still owned.
    queue.Push(new AddShotCommand(&panel, s, shot(L"c")), true);
    EXPECT_TRUE(bAlive.expired()) << "the truncated command freed the shot it held";
    EXPECT_EQ(names(s), (Names{L"a", L"c"}));
}

TEST_F(StoryboardCommands, DeletedShotsComeBackAtTheirPlaces)
{
    Sequence* s = sequence(L"S", {L"a", L"b", L"c", L"d"});
    model->AppendSequence(s);
    queue.Push(new DeleteShotCommand(&panel, s, s->GetShot(0)), true);
    EXPECT_EQ(names(s), (Names{L"b", L"c", L"d"}));
    queue.Undo();
    EXPECT_EQ(names(s), (Names{L"a", L"b", L"c", L"d"}));

    // After b is gone, c stands at index 1, so the same index names a different shot in the second
    // command. The undos run in reverse: c returns first, then b.
    queue.Push(new DeleteShotCommand(&panel, s, s->GetShot(1)), true);
    queue.Push(new DeleteShotCommand(&panel, s, s->GetShot(1)), true); // the shot after it
    EXPECT_EQ(names(s), (Names{L"a", L"d"}));
    queue.Undo();
    queue.Undo();
    EXPECT_EQ(names(s), (Names{L"a", L"b", L"c", L"d"}));

    // This redo deletes b again, which leaves a, c, d and puts c at index 1 for the editor.
    queue.Redo();
    panel.EditShot(s->GetShot(1)); // "c"
    queue.Redo();
    EXPECT_EQ(editor.GetShot(), nullptr) << "deleting the edited shot closes the editor";
    // The stranger lives on the stack, so the refused command must not destroy it when the
    // temporary ends.
    Shot stranger;
    EXPECT_FALSE(DeleteShotCommand(&panel, s, &stranger).Do()) << "a shot not in the sequence";
}

// The same command is destroyed in both states. After Undo the model has the sequence back and
// must keep it; after Do nobody else holds it, so the command destroys it along with its shots.
TEST_F(StoryboardCommands, DeleteCommandsOwnTheirObjectOnlyWhileDone)
{
    Sequence* s = sequence(L"S", {L"a"});
    std::weak_ptr<CameraPath> shotAlive = s->GetShot(0)->path;
    model->AppendSequence(s);
    {
        DeleteSequenceCommand undone(&panel, model, s);
        ASSERT_TRUE(undone.Do());
        undone.Undo();
    }
    EXPECT_FALSE(shotAlive.expired()) << "an undone delete left the sequence to the model";
    EXPECT_EQ(model->GetSequenceCount(), 1u);
    {
        DeleteSequenceCommand done(&panel, model, s);
        ASSERT_TRUE(done.Do());
        EXPECT_EQ(model->GetSequenceCount(), 0u);
    }
    EXPECT_TRUE(shotAlive.expired()) << "a done delete destroyed the sequence with its shots";
}

TEST_F(StoryboardCommands, AddSequenceOpensItsOnlyShotAndUndoKeepsIt)
{
    Sequence* s = sequence(L"S", {L"only"});
    Shot* only = s->GetShot(0);
    std::weak_ptr<CameraPath> alive = only->path;
    model->AppendSequence(s);
    // The sequence is already in the model, so pushing with true would add it a second time.
    queue.Push(new AddSequenceCommand(&panel, model, s), false); // performed by the caller
    queue.Undo();
    EXPECT_EQ(model->GetSequenceCount(), 0u);
    EXPECT_FALSE(alive.expired());
    queue.Redo();
    EXPECT_EQ(sequenceNames(), (Names{L"S"}));
    EXPECT_EQ(editor.GetShot(), only);
    // Undo gives the sequence back to the command, so clearing the queue is what destroys it.
    queue.Undo();
    queue.Clear();
    EXPECT_TRUE(alive.expired()) << "the queue freed the sequence the undone add held";
}

// Undo puts the item in front of the one that followed it before, and an item that was last has no
// such successor and returns to the end. Moving A to the end gives B, C, A, and undo places A in
// front of B again.
TEST_F(StoryboardCommands, MovesReturnInFrontOfTheirOldSuccessor)
{
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        model->AppendSequence(sequence(name, {}));
    }
    Sequence* last = model->GetSequence(2);
    queue.Push(new MoveSequenceCommand(&panel, model, last, model->GetSequence(0)), true);
    EXPECT_EQ(sequenceNames(), (Names{L"C", L"A", L"B"}));
    queue.Undo();
    EXPECT_EQ(sequenceNames(), (Names{L"A", L"B", L"C"})) << "its old successor was none: back to the end";
    queue.Push(new MoveSequenceCommand(&panel, model, model->GetSequence(0), nullptr), true);
    EXPECT_EQ(sequenceNames(), (Names{L"B", L"C", L"A"}));
    queue.Undo();
    EXPECT_EQ(sequenceNames(), (Names{L"A", L"B", L"C"}));
    // The target is the moved sequence itself, so it cannot be looked up once the sequence has
    // been taken out.
    queue.Push(new MoveSequenceCommand(&panel, model, last, last), true);
    EXPECT_EQ(sequenceNames(), (Names{L"A", L"B", L"C"})) << "in front of itself: nothing lost";

    Sequence* s = sequence(L"S", {L"a", L"b", L"c"});
    model->AppendSequence(s);
    const size_t before = panel.InvalidationCount();
    queue.Push(new MoveShotCommand(&panel, s, s->GetShot(0), nullptr), true);
    EXPECT_EQ(names(s), (Names{L"b", L"c", L"a"}));
    queue.Undo();
    EXPECT_EQ(names(s), (Names{L"a", L"b", L"c"}));
    // One invalidation for the move and one for its undo.
    EXPECT_EQ(panel.InvalidationCount(), before + 2);
}

// In path mode the sequence's path replaces the one each shot was made with, and pathIndex follows
// the shot's position. Deleting b leaves two keys; undo rebuilds three and gives b index 1 again.
TEST_F(StoryboardCommands, PathModeSequencesRebuildTheirPathOnEveryChange)
{
    Sequence* s = sequence(L"P", {L"a", L"b", L"c"}, true);
    model->AppendSequence(s);
    ASSERT_TRUE(s->HasPath());
    EXPECT_EQ(s->GetShot(0)->type, Shot::kTypePathKey);
    EXPECT_EQ(s->GetShot(1)->path, s->GetPath());
    EXPECT_EQ(s->GetShot(2)->pathIndex, 2);
    EXPECT_EQ(s->GetShot(2)->duration, 3.0) << "the last key has no segment";
    queue.Push(new DeleteShotCommand(&panel, s, s->GetShot(1)), true);
    EXPECT_EQ(s->GetPath()->GetKeyCount(), 2);
    queue.Undo();
    EXPECT_EQ(s->GetPath()->GetKeyCount(), 3);
    EXPECT_EQ(s->GetShot(1)->pathIndex, 1);
}

} // namespace
