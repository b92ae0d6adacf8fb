/*
 * Checks where the panel puts its tiles and what it draws, reports and names. A typical test fills
 * a model, lays it out with Invalidate or with a click that expands a sequence, and then reads the
 * tile lists or the calls the fixture's renderer recorded. Expected coordinates are plain numbers
 * for a view 600 px wide, with sequences 134 px and shots 70 px apart until a stack at an edge
 * pushes them together. Renderer calls pile up over a test, so they are cleared before a step
 * whose calls are compared.
 */
#include "VireoYMR/Core/Render/ResourceIcon2D.h"

#include "PanelFixture.h"

using namespace Vireo;

namespace {

// Reduces the tile lists to one number per tile, so that a whole row can be compared in a single
// expectation; the add tile at the end is included.
class StoryboardLayout : public ymrtest::PanelFixture
{
protected:
    std::vector<double> sequenceLeftEdges() const
    {
        std::vector<double> out;
        for (const SequenceTile& tile : panel.GetSequenceTiles()) {
            out.push_back(tile.rect.Min().x);
        }
        return out;
    }
    std::vector<double> shotCentres() const
    {
        std::vector<double> out;
        for (const ShotTile& tile : panel.GetShotTiles()) {
            out.push_back(tile.rect.centerX);
        }
        return out;
    }
};

TEST_F(StoryboardLayout, EightSequencesStackAtTheRightEdge)
{
    addSequences({1, 1, 1, 1, 1, 1, 1, 1});
    // Free tiles start at 30, 164 and 298. The fourth would start at 432 but is held at 415, and
    // the next four follow in steps of 5 up to 435. The add tile keeps its normal distance from
    // the last sequence: 435 + 134 = 569.
    EXPECT_EQ(sequenceLeftEdges(), (std::vector<double>{30, 164, 298, 415, 420, 425, 430, 435, 569}));
    const auto& tiles = panel.GetSequenceTiles();
    EXPECT_TRUE(tiles[0].stackedLeft) << "at the first left stack position (>=) without moving";
    EXPECT_FALSE(tiles[1].stackedLeft || tiles[1].stackedRight);
    for (size_t i = 3; i < 8; ++i) {
        EXPECT_TRUE(tiles[i].stackedRight) << i;
    }
    EXPECT_EQ(tiles[8].sequence, nullptr) << "the add-sequence tile";
    EXPECT_EQ(tiles[0].rect.centerY, kSequenceY);
    EXPECT_EQ(tiles[0].rect.halfWidth, 64);
    ASSERT_NE(tiles[0].thumbnail, nullptr);
    EXPECT_EQ(tiles[0].thumbnail->GetRect().centerY, kSequenceY + 9.5);
    EXPECT_EQ(renderer.count("CreateThumbnail(126x109)"), 8) << "one per sequence, then cached";
    panel.Invalidate();
    EXPECT_EQ(renderer.count("CreateThumbnail(126x109)"), 8);
}

TEST_F(StoryboardLayout, ScrolledLeftTilesShareAtMostFiveStackPositions)
{
    addSequences(std::vector<int>(10, 1));
    panel.SetSequenceScroll(-700);
    panel.Invalidate();
    const std::vector<double> edges = sequenceLeftEdges();
    // Without stacking, tile i would start at 30 + 134 × i - 700. Tiles 0 to 5 fall left of their
    // stack places (tile 5 would start at 0) and get 30, 35, 40, 45 and 50, with 50 used twice
    // because five places are the limit. Tile 6 comes out at 134 and stands free.
    EXPECT_EQ(std::vector<double>(edges.begin(), edges.begin() + 7),
              (std::vector<double>{30, 35, 40, 45, 50, 50, 134}));
}

// The limits work out as 0 and 568 for an empty model, and as -1186 and 386 for ten sequences.
TEST_F(StoryboardLayout, ScrollClampKeepsTheStripInView)
{
    struct Case
    {
        const char* name;
        int sequences;
        int scroll;
        int clamped;
    } cases[] = {
        {"none: the add tile stays right of the margin", 0, -50, 0},
        {"none: and inside the viewport", 0, 5000, 600 - 32},
        {"ten: the last tile at the left edge", 10, -5000, -(1152 - 20 + 54)},
        {"ten: the first tile at the left edge", 10, 5000, 600 - 32 - 128 - 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (model->GetSequenceCount() > 0) {
            model->DeleteSequence(model->GetFirstSequence());
        }
        for (int i = 0; i < c.sequences; ++i) {
            model->AppendSequence(new Sequence());
        }
        // Setting and clamping are separate calls here, so the out-of-range value is what the
        // clamp gets to work on.
        panel.SetSequenceScroll(c.scroll);
        panel.ClampSequenceScroll();
        EXPECT_EQ(panel.GetSequenceScroll(), c.clamped);
    }
}

TEST_F(StoryboardLayout, EmptyModelShowsOnlyTheAddTileExceptInPresentation)
{
    panel.SetSequenceScroll(100);
    panel.Invalidate();
    ASSERT_EQ(panel.GetSequenceTiles().size(), 1u);
    // The tile starts at 30 with no scroll, so an offset of 100 puts it at 130.
    EXPECT_EQ(panel.GetSequenceTiles()[0].rect.Min().x, 130);
    panel.SetSequenceScroll(2000);
    panel.Invalidate();
    EXPECT_EQ(panel.GetSequenceTiles()[0].rect.Min().x, 600 - 32) << "clamped into the viewport";
    panel.SetMode(Storyboard::Presentation);
    EXPECT_TRUE(panel.GetSequenceTiles().empty());
}

TEST_F(StoryboardLayout, TheExpandedSequenceShowsItsShotsAndTheAddShotTile)
{
    auto seqs = addSequences({3, 0});
    expand(0);
    ASSERT_EQ(panel.GetSelectedSequence(model), seqs[0]);
    // The first centre lies 33 px right of the sequence's left edge at 30, the others follow 70 px
    // apart, and the fourth is the add tile.
    EXPECT_EQ(shotCentres(), (std::vector<double>{63, 133, 203, 273}));
    const auto& shots = panel.GetShotTiles();
    EXPECT_EQ(shots[0].rect.centerY, kShotY);
    EXPECT_EQ(shots[1].shot, seqs[0]->GetShot(1));
    EXPECT_EQ(shots[3].shot, nullptr);
    ASSERT_NE(shots[0].thumbnail, nullptr);
    EXPECT_EQ(shots[0].thumbnail->GetRect().halfWidth, 30);

    expand(1); // a sequence without shots
    // The row hangs on its own sequence, whose left edge is 164. The add tile sits one slot
    // further on than a first shot would: 164 + 33 = 197, and 70 more make 267.
    EXPECT_EQ(shotCentres(), (std::vector<double>{164 + 33 + 70}));
    EXPECT_EQ(panel.GetSelectedSequence(model), seqs[1]);
    expand(1);
    EXPECT_EQ(panel.GetSelectedSequence(model), nullptr) << "a second click collapses";
    EXPECT_TRUE(panel.GetShotTiles().empty());
}

TEST_F(StoryboardLayout, ManyShotsStackAtTheRightEdgeAndDrawUnderTheirNeighbours)
{
    addSequences({9});
    expand(0);
    const auto& shots = panel.GetShotTiles();
    ASSERT_EQ(shots.size(), 10u);
    // 600 - 67 - 3 × (count - i) limits the right end.
    EXPECT_EQ(shots[6].rect.centerX, 483);
    EXPECT_FALSE(shots[6].stackedRight);
    EXPECT_EQ(shots[7].rect.centerX, 527);
    EXPECT_TRUE(shots[7].stackedRight);
    EXPECT_EQ(shots[8].rect.centerX, 530);
    // Stacking order and hit testing must agree, or the pointer would act on a tile that the user
    // sees covered; the hover check below relies on this order.
    EXPECT_TRUE(panel.IsTileAbove(1, 7, 8)) << "in the right stack the earlier tile lies on top";
    EXPECT_FALSE(panel.IsTileAbove(1, 8, 7));
    EXPECT_FALSE(panel.IsTileAbove(1, 7, 6)) << "an unstacked tile lies over the stack";

    // The pointer over 7 and 8 where they overlap hovers the one on top.
    move(529, kShotY);
    EXPECT_EQ(panel.GetHoveredShot(), shots[7].shot);
}

// The strips differ in the first number passed to Notify, 5 for shots and 6 for sequences. The
// second is the number of tiles in that strip, the add tile included.
TEST_F(StoryboardLayout, HoveredTilesGoToTheRendererWithTheirStripsLength)
{
    auto seqs = addSequences({2, 1});
    expand(0);
    move(shotX(1), kShotY);
    renderer.calls.clear();
    EXPECT_TRUE(panel.ReportHoveredTiles());
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"Notify(5,3,0)"})) << "two shots and the add tile";
    EXPECT_EQ(panel.GetReportedShot(), seqs[0]->GetShot(1));
    EXPECT_EQ(panel.GetReportedSequenceTile(), -1);

    // Moving to the other row must also clear the shot reported before, or two tiles would count
    // as hovered at once.
    move(sequenceX(1), kSequenceY);
    renderer.calls.clear();
    EXPECT_TRUE(panel.ReportHoveredTiles());
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"Notify(6,3,0)"}));
    EXPECT_EQ(panel.GetReportedSequenceTile(), 1);
    EXPECT_EQ(panel.GetReportedShot(), nullptr) << "no longer under the pointer";

    // While a button is held nothing is reported and the flags stay.
    ASSERT_TRUE(panel.OnDragButtonDown(sequenceX(1), kSequenceY));
    renderer.calls.clear();
    EXPECT_FALSE(panel.ReportHoveredTiles());
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_EQ(panel.GetReportedSequenceTile(), 1);
}

TEST_F(StoryboardLayout, FrameDrawsTheControlBarTilesAndTheExpandedTileLast)
{
    addSequences({1, 1, 1});
    expand(1);
    // Cleared after the expanding click, so the counts belong to the single frame drawn next.
    renderer.drawnRects.clear();
    renderer.calls.clear();
    panel.Update(true);
    EXPECT_EQ(renderer.count("BeginOverlay"), 1);
    EXPECT_EQ(renderer.count("EndOverlay(0)"), 1);
    EXPECT_EQ(renderer.count("FillRect"), 0) << "no fade";
    EXPECT_EQ(renderer.lastViewport.halfWidth, 300);
    // The last sequence-sized rectangle drawn is the expanded tile's.
    const Rect* last = nullptr;
    for (const Rect& r : renderer.drawnRects) {
        if (r.halfWidth == 64 && r.centerY == kSequenceY) {
            last = &r;
        }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->centerX, sequenceX(1));

    renderer.calls.clear();
    // An overlay that could not be begun must not be ended either, so that the two calls stay
    // paired.
    renderer.overlayAllowed = false;
    panel.Update(true);
    EXPECT_EQ(renderer.count("DrawIconValue"), 0) << "a refused overlay draws nothing";
    EXPECT_EQ(renderer.count("EndOverlay(0)"), 0);

    renderer.overlayAllowed = true;
    renderer.calls.clear();
    panel.SetVisible(false);
    panel.Update(true);
    EXPECT_EQ(renderer.count("BeginOverlay"), 0) << "hidden and not fading";
}

TEST_F(StoryboardLayout, VisibilityLoadsThePanelImagesAndTellsTheListeners)
{
    // The fixture hands over a panel that is already shown, so its images are loaded at the start.
    EXPECT_EQ(renderer.TextureUseCount(102), 1);
    EXPECT_EQ(renderer.TextureUseCount(96), 1);
    EXPECT_TRUE(renderer.IsTextureLoaded(154));
    panel.SetVisible(false);
    EXPECT_FALSE(renderer.IsTextureLoaded(154));
    EXPECT_EQ(log.events, (std::vector<std::string>{"Hidden"}));
    panel.SetMode(Storyboard::Presentation);
    panel.SetVisible(true);
    EXPECT_EQ(log.events.back(), "Shown(1)");
    ASSERT_NE(panel.GetIcon(153), nullptr);
    EXPECT_EQ(panel.GetIcon(115), nullptr) << "not an image of the panel";
}

TEST_F(StoryboardLayout, MarginsMoveThePanelAndModelsReplaceEachOther)
{
    const size_t before = panel.InvalidationCount();
    panel.SetMargins(0, 0);
    EXPECT_EQ(panel.InvalidationCount(), before) << "the default margins";
    panel.SetMargins(10, 20);
    ASSERT_FALSE(panel.GetSequenceTiles().empty());
    // Margins are added to the panel's own offset of 30: 30 + 10 = 40 across and 30 + 20 = 50
    // down.
    EXPECT_EQ(panel.GetSequenceTiles()[0].rect.Min().x, 40);
    EXPECT_EQ(panel.GetSequenceTiles()[0].rect.Min().y, 50);

    std::weak_ptr<CameraPath> alive = [&] {
        auto seqs = addSequences({1});
        return seqs[0]->GetShot(0)->path;
    }();
    panel.AddModel(nullptr);
    EXPECT_EQ(panel.GetModel(), model) << "null changes nothing";
    panel.AddModel(new StoryboardModel());
    EXPECT_TRUE(alive.expired()) << "the earlier model was destroyed";
    // The fixture's pointer would still name the replaced model, so it is taken from the panel
    // again.
    model = panel.GetModel();
}

TEST_F(StoryboardLayout, NewNamesTakeTheFirstFreeNumberOfTheTemplate)
{
    // Number 74 holds the template for sequences and 75 the one for shots. Counting starts at 1
    // and the comparison is exact, so "Sequence 1" is taken while "sequence 2" leaves 2 free.
    renderer.strings[74] = L"Sequence %d";
    model->AppendSequence(new Sequence());
    model->GetSequence(0)->name = L"Sequence 1";
    model->AppendSequence(new Sequence());
    model->GetSequence(1)->name = L"sequence 2"; // differs in case only: does not block
    Sequence s;
    panel.NameNewSequence(model, &s);
    EXPECT_EQ(s.name, L"Sequence 2");

    // A template without a number yields one name; then the built-in template takes over.
    renderer.strings[75] = L"Take";
    Sequence* shots = model->GetSequence(0);
    // Created on the heap because the sequence takes it over in AppendShot. Until then "Take" is
    // free; once it is appended, the name is used up and b has to get another.
    Shot* a = shot(L"");
    panel.NameNewShot(shots, a);
    EXPECT_EQ(a->name, L"Take");
    shots->AppendShot(a);
    Shot b;
    panel.NameNewShot(shots, &b);
    EXPECT_EQ(b.name, L"Shot #1");

    // A template with other conversions is taken as text, never formatted.
    renderer.strings[75] = L"%s %d %n";
    // The %d is replaced by the number and the rest is copied. Handed to a printf-style function,
    // %s and %n would look for arguments nobody passed.
    panel.NameNewShot(shots, &b);
    EXPECT_EQ(b.name, L"%s 1 %n");
}

TEST_F(StoryboardLayout, ToolTipsFollowThePointer)
{
    addSequences({2});
    expand(0);
    // A point 47 px right of the centre is still inside a tile that reaches 64 px to each side, so
    // a button's text has to win over its tile's. With no texts set in renderer.strings, the
    // expected value shows which text number was asked for; a sequence adds its own name, giving
    // icon91.pngS1.
    struct Case
    {
        const char* name;
        int x, y;
        std::wstring text;
    } cases[] = {
        {"control bar play", 115, kBarY, L"icon78.png"},
        {"loop off", 157, kBarY, L"icon81.png"},
        {"close", 230, kBarY, L"icon85.png"},
        {"a sequence (not in path mode)", sequenceX(0), kSequenceY, L"icon91.pngS1"},
        {"its play button", sequenceX(0) + 47, kSequenceY + 46, L"icon77.png"},
        {"its properties button", sequenceX(0) + 47, kSequenceY + 20, L"icon88.png"},
        {"the add-sequence tile", 164 + 10, kSequenceY, L"icon89.png"},
        {"a shot", shotX(1), kShotY, L"s1.2"},
        {"a shot's edit button", shotX(1) - 20, kShotY + 20, L"icon86.png"},
        {"the add-shot tile", shotX(2) - 25, kShotY, L"icon90.png"},
        {"nothing", 500, 380, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case goes to empty ground, which must clear the text left by the case before
        // it.
        move(c.x, c.y);
        EXPECT_EQ(panel.GetToolTip(), c.text);
    }
}

} // namespace
