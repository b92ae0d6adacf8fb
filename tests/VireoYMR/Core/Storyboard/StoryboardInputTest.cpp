/*
 * Feeds presses, moves, releases and keys into a storyboard panel and checks what comes of them in
 * the model, the undo queue, the shot editor, the event log and the tile layout. Screen positions
 * come mostly from the fixture's helpers, so a test acts on a tile by its slot. Edits reach the
 * model as commands, and undoing one must also bring the panel's selections and icons back in
 * step. A drag needs a fixed order: move to the tile, press, move on, release.
 */
#include "VireoYMR/Core/Storyboard/AddSequenceCommand.h"

#include "PanelFixture.h"

using namespace Vireo;

namespace {

class StoryboardInput : public ymrtest::PanelFixture
{
protected:
    // Shot names of the sequence, joined.
    static std::wstring order(const Sequence* s)
    {
        std::wstring out;
        for (size_t i = 0; i < s->GetShotCount(); ++i) {
            // The separator goes in front of every name but the first, so two shots read "s1.1
            // s1.2" with no space at the end.
            out += (i ? L" " : L"") + s->GetShot(i)->name;
        }
        return out;
    }
    // With the modifier held, presses on tile (x, y), moves to `to` and releases there.
    void dragWithModifier(int x, int y, int toX, int toY)
    {
        // The modifier must be down before the press: with it the gesture carries the tile, while
        // a plain press and move scrolls the row.
        panel.OnKeyDown(Storyboard::KeyModifier);
        move(x, y);
        panel.OnLeftButtonDown(x, y);
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing keeps the integer steps close to the straight line and
            // makes the fourth land exactly on the target. From 203 to 28 the offsets are -43,
            // -87, -131 and -175.
            panel.OnMouseMove(x + (toX - x) * step / 4, y + (toY - y) * step / 4);
        }
        panel.OnLeftButtonUp(toX, toY);
        panel.OnKeyUp(Storyboard::KeyModifier);
    }
};

TEST_F(StoryboardInput, AddSequenceTileMakesASequenceWithOneShotAndOneCommand)
{
    host.camera = ymrtest::lookAt({1, 2, 3}, {4, 5, 6});
    // With no sequences the add tile starts at x = 30, so 40 is 10 px inside it.
    EXPECT_TRUE(click(40, kSequenceY)) << "the left quarter of the add tile";
    ASSERT_EQ(model->GetSequenceCount(), 1u);
    Sequence* s = model->GetSequence(0);
    ASSERT_EQ(s->GetShotCount(), 1u);
    Shot* shot = s->GetShot(0);
    EXPECT_VEC_NEAR(shot->pose.eye, Vector3(1, 2, 3), 0.0) << "taken from the current camera";
    EXPECT_EQ(shot->type, Shot::kTypePathKey) << "a new sequence is in path mode";
    // No template is set in renderer.strings here, so the text for number 74 becomes the name as
    // it is; it has no number to fill in.
    EXPECT_EQ(s->name, L"icon74.png");
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_TRUE(queue.CanUndo());
    EXPECT_EQ(editor.GetShot(), shot);
    EXPECT_TRUE(editor.FlagA()) << "opened as a new sequence";
    EXPECT_TRUE(editor.visible);
    EXPECT_EQ(panel.GetSelectedSequence(model), s);
    EXPECT_EQ(panel.GetSelectedShot(s), shot);
    EXPECT_TRUE(log.saw("Action(9)"));
    EXPECT_TRUE(log.saw("Changed"));
    EXPECT_EQ(panel.GetShotTiles().size(), 2u) << "the new shot and the add-shot tile";

    // Undo takes the sequence out again and empties the editor.
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(model->GetSequenceCount(), 0u);
    EXPECT_EQ(editor.GetShot(), nullptr);
}

TEST_F(StoryboardInput, AddShotTileAppendsToTheExpandedSequence)
{
    auto seqs = addSequences({2});
    expand(0);
    // The add-shot tile takes the slot behind the last shot. With two shots that is slot 2, and 25
    // px left of its centre still hits the tile.
    ASSERT_TRUE(click(shotX(2) - 25, kShotY));
    ASSERT_EQ(seqs[0]->GetShotCount(), 3u);
    EXPECT_EQ(seqs[0]->GetShot(2)->type, 2) << "a perspective camera gives a type-2 shot";
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_FALSE(editor.FlagA());
    EXPECT_TRUE(editor.FlagB());

    // Without a shot editor nothing is added, and no empty sequence is left behind.
    panel.SetShotEditor(nullptr);
    // One sequence leaves the add-sequence tile in the second slot, whose left edge is at 164.
    click(164 + 10, kSequenceY);
    EXPECT_EQ(model->GetSequenceCount(), 1u);
    EXPECT_EQ(queue.Count(), 1u);
}

// The host attaches another storyboard: the commands of the old one point into models that are
// gone, so the queue forgets them and playback of the old model stops.
TEST_F(StoryboardInput, ReplacingTheModelClearsTheQueueAndStopsPlayback)
{
    auto seqs = addSequences({2});
    expand(0);
    ASSERT_TRUE(click(shotX(2) - 25, kShotY));
    ASSERT_TRUE(queue.CanUndo());
    // Playback has to be running when the model goes, or the checks on the stop below would hold
    // by themselves.
    ASSERT_TRUE(panel.PlaySequence(seqs[0]));

    // From here on seqs points into the model that was replaced, so nothing below may follow those
    // pointers.
    panel.AddModel(new StoryboardModel());
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.Undo()) << "nothing left that points into the destroyed model";
    EXPECT_FALSE(queue.Redo());
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_EQ(panel.GetCurrentShot(), nullptr);
    EXPECT_EQ(panel.GetPlaySequence(), nullptr);
}

// Undo of an add closes the editor, whose leaving renders the shot's icons anew; the panel then
// lets go of them, and of the selections, for every object the undo takes out. Redo brings the
// object back with fresh icons.
TEST_F(StoryboardInput, UndoAndRedoForgetIconsAndSelectionsOfWhatTheyTakeOut)
{
    auto seqs = addSequences({2});
    expand(0);
    ASSERT_TRUE(click(shotX(2) - 25, kShotY));
    Shot* added = seqs[0]->GetShot(2);
    ASSERT_NE(panel.GetShotThumbnail(added), nullptr);
    // Icon and selection must exist before the undo; otherwise the null checks after it would
    // prove nothing.
    ASSERT_EQ(panel.GetSelectedShot(seqs[0]), added);

    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(seqs[0]->GetShotCount(), 2u);
    EXPECT_EQ(panel.GetShotThumbnail(added), nullptr);
    EXPECT_EQ(panel.GetShotLabel(added), nullptr);
    EXPECT_EQ(panel.GetSelectedShot(seqs[0]), nullptr);

    ASSERT_TRUE(queue.Redo());
    // The same pointer comes back, so undo takes the shot out without deleting it and redo puts
    // that very object in again.
    EXPECT_EQ(seqs[0]->GetShot(2), added);
    EXPECT_NE(panel.GetShotThumbnail(added), nullptr) << "laid out again";

    // A new sequence by the add tile, then undo: the sequence and its shot are forgotten.
    ASSERT_TRUE(click(164 + 10, kSequenceY));
    ASSERT_EQ(model->GetSequenceCount(), 2u);
    // Both pointers are fetched before the undo, because the panel is then asked about objects the
    // model no longer lists.
    Sequence* fresh = model->GetSequence(1);
    Shot* first = fresh->GetShot(0);
    ASSERT_EQ(panel.GetSelectedSequence(model), fresh);
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(model->GetSequenceCount(), 1u);
    EXPECT_EQ(panel.GetSelectedSequence(model), nullptr);
    EXPECT_EQ(panel.GetSelectedShot(fresh), nullptr);
    EXPECT_EQ(panel.GetShotThumbnail(first), nullptr);
    EXPECT_EQ(panel.GetShotLabel(first), nullptr);
    EXPECT_EQ(panel.GetSequenceThumbnail(fresh), nullptr);
    EXPECT_EQ(panel.GetSequenceLabel(fresh), nullptr);
}

// The cases fit a distance that counts the horizontal offset twice and the vertical one not at
// all: 2 px gives sqrt(8), about 2.83 and below 3, 3 px gives sqrt(18), about 4.24, and 40 px
// straight down gives 0. The sign does not matter, because the offset is squared.
TEST_F(StoryboardInput, ThreePixelsOfHorizontalTravelMakeADrag)
{
    addSequences({1, 1, 1, 1, 1, 1});
    struct Case
    {
        const char* name;
        int dx, dy;
        bool drag;
    } cases[] = {
        {"2 px: still a click", 2, 0, false},
        {"3 px: a drag (sqrt(18) > 3)", 3, 0, true},
        {"-3 px", -3, 0, true},
        {"vertical only: never", 0, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A drag case leaves the row scrolled, so the offset is reset and the tiles are laid out
        // again before the next press.
        panel.SetSequenceScroll(0);
        panel.Invalidate();
        const int x = sequenceX(1);
        move(x, kSequenceY);
        ASSERT_TRUE(panel.OnLeftButtonDown(x, kSequenceY));
        panel.OnMouseMove(x + c.dx, kSequenceY + c.dy);
        EXPECT_EQ(panel.GetSequenceScroll(), c.drag ? c.dx : 0);
        // Read after the move and before the release, so a change of selection can come from the
        // release alone.
        const Sequence* before = panel.GetSelectedSequence(model);
        panel.OnLeftButtonUp(x + c.dx, kSequenceY + c.dy);
        const bool clicked = panel.GetSelectedSequence(model) != before;
        EXPECT_EQ(clicked, !c.drag) << "a release without a drag is a click";
        // A click on the tile toggles it, so the second one closes the sequence and the next case
        // starts with none expanded.
        if (clicked) {
            expand(1); // collapse again
        }
    }
}

// Three shots and the add tile end at a centre of 273 in a view 600 px wide, so no tile is stacked
// at either edge. Both moves go 30 px, far beyond what starts a drag, yet the shot offset has to
// stay 0.
TEST_F(StoryboardInput, ShotRowScrollsOnlyTowardsStackedTiles)
{
    addSequences({3});
    expand(0);
    move(shotX(1), kShotY);
    panel.OnLeftButtonDown(shotX(1), kShotY);
    panel.OnMouseMove(shotX(1) + 30, kShotY);
    EXPECT_EQ(panel.GetShotScroll(), 0) << "nothing stacked at the left edge";
    panel.OnMouseMove(shotX(1) - 30, kShotY);
    EXPECT_EQ(panel.GetShotScroll(), 0) << "nothing stacked at the right edge either";
    panel.OnLeftButtonUp(shotX(1) - 30, kShotY);

    // Dragging the sequence row to the left moves the shots the other way (they stay), capped at 0.
    move(sequenceX(0), kSequenceY);
    panel.OnLeftButtonDown(sequenceX(0), kSequenceY);
    panel.OnMouseMove(sequenceX(0) - 20, kSequenceY);
    EXPECT_EQ(panel.GetSequenceScroll(), -20);
    EXPECT_EQ(panel.GetShotScroll(), 0);
    panel.OnLeftButtonUp(sequenceX(0) - 20, kSequenceY);
    EXPECT_EQ(panel.GetSequenceScroll(), 0) << "clamped on release: one sequence does not scroll left";
}

TEST_F(StoryboardInput, DragAndDropReordersShotsThroughTheUndoQueue)
{
    auto seqs = addSequences({3});
    expand(0);
    Sequence* s = seqs[0];
    // Shot 3 into the gap in front of shot 1.
    dragWithModifier(shotX(2), kShotY, shotX(0) - 35, kShotY);
    EXPECT_EQ(order(s), L"s1.3 s1.1 s1.2");
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(editor.GetShot(), s->GetShot(0)) << "the moved shot is opened";
    panel.Update(true); // the next frame lays out anew
    EXPECT_EQ(panel.GetShotTiles().size(), 4u) << "no ghost once the drag ended";

    // Over the gap right behind itself: no marker, no move.
    dragWithModifier(shotX(0), kShotY, shotX(1) - 35, kShotY);
    EXPECT_EQ(order(s), L"s1.3 s1.1 s1.2");
    EXPECT_EQ(queue.Count(), 1u);

    // In front of the add-shot tile: to the end.
    dragWithModifier(shotX(0), kShotY, shotX(3) - 35, kShotY);
    EXPECT_EQ(order(s), L"s1.1 s1.2 s1.3");
    // One undo takes back one drop: the first move stays in force.
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(order(s), L"s1.3 s1.1 s1.2");
}

// Stops in the middle of the gesture instead of using dragWithModifier, because the ghost and the
// markers have to be seen while the button is held.
TEST_F(StoryboardInput, DragGhostFollowsThePointerAndOwnGapShowsNoMarker)
{
    auto seqs = addSequences({3});
    expand(0);
    panel.OnKeyDown(Storyboard::KeyModifier);
    move(shotX(0), kShotY);
    panel.OnLeftButtonDown(shotX(0), kShotY);
    // This goes from slot 0 at 63 to 103, just past the gap at 98. That gap borders the dragged
    // shot's own place, so a drop here would change nothing.
    EXPECT_TRUE(panel.OnMouseMove(shotX(1) - 30, kShotY + 5)) << "a running tile drag takes the move";
    const auto& tiles = panel.GetShotTiles();
    const auto ghost =
        std::find_if(tiles.begin(), tiles.end(), [](const ShotTile& t) { return t.isDragGhost; });
    ASSERT_NE(ghost, tiles.end());
    EXPECT_EQ(ghost->rect.centerX, shotX(1) - 30);
    EXPECT_EQ(ghost->rect.centerY, kShotY + 5);
    for (const ShotTile& t : tiles) {
        EXPECT_FALSE(t.dropBefore || t.dropAfter) << "beside itself";
    }
    EXPECT_EQ(panel.GetToolTip(), L"") << "no tooltip while dragging";
    panel.OnMouseMove(shotX(2) - 35, kShotY);
    // The marker belongs to the tile on the left of the gap, here index 1; the release below then
    // puts shot 1 behind shot 2.
    EXPECT_TRUE(panel.GetShotTiles()[1].dropAfter) << "the gap between shots 2 and 3";
    panel.OnLeftButtonUp(shotX(2) - 35, kShotY);
    EXPECT_EQ(order(seqs[0]), L"s1.2 s1.1 s1.3");
}

TEST_F(StoryboardInput, SecondButtonDragsSequences)
{
    addSequences({1, 1, 1});
    const int x = sequenceX(0);
    move(x, kSequenceY);
    ASSERT_TRUE(panel.OnDragButtonDown(x, kSequenceY));
    // With centres at 94 and 362 the target is 429, half a 134 px slot behind the third tile and
    // in front of the add tile. Steps of 20 end at 414, so the exact position is sent separately
    // after the loop.
    for (int px = x; px <= sequenceX(2) + 67; px += 20) {
        panel.OnMouseMove(px, kSequenceY);
    }
    panel.OnMouseMove(sequenceX(2) + 67, kSequenceY);
    EXPECT_TRUE(panel.OnDragButtonUp(sequenceX(2) + 67, kSequenceY));
    EXPECT_EQ(sequenceNames(), (std::vector<std::wstring>{L"S2", L"S3", L"S1"}));
    EXPECT_EQ(queue.Count(), 1u);
}

// Deleting the last shot must not leave an empty sequence behind, and a single undo has to restore
// both, at the old place in the row.
TEST_F(StoryboardInput, DeletingTheOnlyShotDeletesItsSequenceUndoably)
{
    auto seqs = addSequences({1, 2});
    expand(0);
    click(shotX(0), kShotY); // select the shot
    ASSERT_EQ(panel.GetSelectedShot(seqs[0]), seqs[0]->GetShot(0));
    panel.OnKeyDown(Storyboard::KeyDelete);
    EXPECT_EQ(sequenceNames(), (std::vector<std::wstring>{L"S2"}));
    ASSERT_TRUE(queue.Undo());
    ASSERT_EQ(sequenceNames(), (std::vector<std::wstring>{L"S1", L"S2"}));
    EXPECT_EQ(seqs[0]->GetShotCount(), 1u) << "back with its shot";

    const size_t commands = queue.Count();
    // Expanding a sequence selects no shot, so the delete key has no target.
    expand(1);
    panel.OnKeyDown(Storyboard::KeyDelete);
    EXPECT_EQ(queue.Count(), commands) << "no selected shot: nothing";

    panel.DeleteSequence(seqs[1]); // shot by shot, last first
    EXPECT_EQ(sequenceNames(), (std::vector<std::wstring>{L"S1"}));
}

TEST_F(StoryboardInput, KeysPlayAndStopAndButtonsRespectPlayback)
{
    auto seqs = addSequences({2});
    EXPECT_FALSE(panel.OnKeyDown(Storyboard::KeyFinish)) << "no walk recording: nothing";
    // No sequence is expanded, and the key then plays the whole model; its first sequence becomes
    // the playing one.
    panel.OnKeyDown(Storyboard::KeyPlayPause);
    EXPECT_TRUE(panel.IsPlaying());
    EXPECT_EQ(panel.GetPlaySequence(), seqs[0]);
    EXPECT_TRUE(log.saw("PlayModel"));

    // Old events are dropped so that a missing "Properties" speaks for this click.
    log.events.clear();
    click(sequenceX(0) + 47, kSequenceY + 20); // properties while playing
    EXPECT_FALSE(log.saw("Properties"));
    // The same key pauses what it started. The stop key then ends the pause too, which leaves the
    // panel idle and lets the properties button work again.
    panel.OnKeyDown(Storyboard::KeyPlayPause);
    EXPECT_TRUE(panel.IsPaused());
    EXPECT_TRUE(panel.OnKeyDown(Storyboard::KeyStop));
    EXPECT_FALSE(panel.IsPaused());

    click(sequenceX(0) + 47, kSequenceY + 20);
    EXPECT_TRUE(log.saw("Action(15)"));
    EXPECT_TRUE(log.saw("Properties"));

    // Control bar: play, pause with the same button, loop on.
    log.events.clear();
    click(115, kBarY);
    click(115, kBarY);
    click(157, kBarY);
    // The full list is compared, so order and extras count: the first click logs Action(0) and
    // PlayModel, the second Action(1) and Stopped(1), the loop button Action(4).
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"Action(0)", "PlayModel", "Action(1)", "Stopped(1)", "Action(4)"}));
    EXPECT_TRUE(panel.IsLooping());
    EXPECT_TRUE(click(230, kBarY)) << "close";
    EXPECT_FALSE(panel.IsVisible());
}

} // namespace
