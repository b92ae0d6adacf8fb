/*
 * Checks the scenario as a plain record, without a document or a model: its defaults, what its
 * setters accept, clamp or drop, and what a copy shares with its source. The name rule is run over
 * a table of cases through both string overloads. The publishing test swaps in its own publisher
 * function, which is shared by the whole class and so has to be removed again at the end.
 */
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kvo::Scenario;

TEST(ScenarioRecord, DefaultRecord)
{
    const Scenario s;
    EXPECT_EQ(200.0, s.getTileSize());
    EXPECT_EQ(256u, s.getMaxImageSize());
    EXPECT_EQ(kvo::GeneratorLOD_Medium, s.getLoD());
    EXPECT_TRUE(s.enableWebPackage());
    EXPECT_FALSE(s.enableITunesPackage());
    EXPECT_TRUE(s.showFilesAfterPublishing());
    EXPECT_FALSE(s.openInBrowser());
    // -1 stands for no automatic playback, here and for the sequence below.
    EXPECT_EQ(-1, s.getTimelineAutoPlayStoryboard());
    EXPECT_EQ(-1, s.getReelcastAutoPlaySequence());
    EXPECT_FALSE(s.isHomePositionInitialized());
    EXPECT_FALSE(s.getRegion());
    EXPECT_EQ(Scenario::None, s.getTerrainLock());
    EXPECT_EQ(128u, Scenario::ThumbnailWidth);
    EXPECT_EQ(128u, Scenario::ThumbnailHeight);
}

// Values below -1 are raised to -1, so -5 reads back as -1. For Reelcast, the getters still give
// -1 and an empty set after both setters were called.
TEST(ScenarioRecord, AutoPlayStoryboardClampsAndClearsReelcast)
{
    Scenario s;
    s.setTimelineAutoPlayStoryboard(-5);
    EXPECT_EQ(-1, s.getTimelineAutoPlayStoryboard());
    s.setTimelineAutoPlayStoryboard(3);
    EXPECT_EQ(3, s.getTimelineAutoPlayStoryboard());
    EXPECT_EQ(-1, s.getReelcastAutoPlaySequence());
    s.setReelcastAutoPlaySequence(4);
    s.setReelcastSequences({1, 2});
    EXPECT_EQ(-1, s.getReelcastAutoPlaySequence());
    EXPECT_TRUE(s.getReelcastSequences().empty());
}

TEST(ScenarioRecord, StoryboardSetDropsOnlyAdjacentRepeats)
{
    Scenario s;
    // The second 2 goes because it follows an equal value; the last 2 stays because 5 lies
    // between. Order is kept and nothing is sorted.
    s.setTimelineStoryboards({2, 2, 5, 2});
    EXPECT_EQ((std::vector<uint64_t>{2, 5, 2}), s.getTimelineStoryboards().values());
}

// A copy takes the pointer to the region, not its contents: a part added through a shows up in b.
// Setting a new region changes only a's pointer, so b keeps the old one with its single part.
TEST(ScenarioRecord, CopySharesTheRegionUntilReplaced)
{
    Scenario a;
    a.setRegion(std::make_shared<kvo::GeometryBuffer>());
    Scenario b(a);
    a.getRegion()->addPart({{1, 2, 0}});
    ASSERT_EQ(1u, b.getRegion()->parts().size());
    a.setRegion(std::make_shared<kvo::GeometryBuffer>());
    EXPECT_TRUE(a.getRegion()->parts().empty());
    EXPECT_EQ(1u, b.getRegion()->parts().size());
}

TEST(ScenarioRecord, HomePositionIsSetOnce)
{
    Scenario s;
    s.setHomePosition({{{1, 2, 3}}}, {{{4, 5, 6}}});
    EXPECT_TRUE(s.isHomePositionInitialized());
    EXPECT_EQ(3.0, s.getCameraPosition()[2]);
    EXPECT_EQ(4.0, s.getCameraLookAt()[0]);
}

TEST(ScenarioRecord, SizesThatCannotTileAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a check for size <= 0 alone would let it through, as
    // it would infinity. A refused size leaves the default of 200 in place.
    for (double size : {0.0, -1.0, -0.0, nan, inf, -inf}) {
        SCOPED_TRACE(size);
        Scenario s;
        EXPECT_FALSE(s.setTileSize(size));
        EXPECT_EQ(200.0, s.getTileSize());
    }
    Scenario s;
    EXPECT_TRUE(s.setTileSize(0.5));
    EXPECT_EQ(0.5, s.getTileSize());
    EXPECT_FALSE(s.setMaxImageSize(0));
    EXPECT_EQ(256u, s.getMaxImageSize());
    EXPECT_TRUE(s.setMaxImageSize(1024));
    EXPECT_EQ(1024u, s.getMaxImageSize());
}

// Blanks around a name are fine but a name of blanks alone is not, and a dot is refused anywhere.
// The last two cases mark the length limit: 63 characters pass, 64 do not.
TEST(ScenarioName, Rule)
{
    struct Case
    {
        const wchar_t* name;
        bool valid;
    } cases[] = {
        {L"Plan", true},
        {L"Plan B (2) $@%!_-", true},
        {L" trailing blank ", true},
        {L"", false},
        {L"   ", false},
        {L".", false},
        {L"..", false},
        {L"a/b", false},
        {L"a\\b", false},
        {L"a.b", false},
        {L"Zürich", false},
        {L"a#b", false},
        {L"tab\tname", false},
        {L"123456789012345678901234567890123456789012345678901234567890123", true},
        {L"1234567890123456789012345678901234567890123456789012345678901234", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
        EXPECT_EQ(c.valid, kvo::ScenarioName::isValid(std::wstring(c.name)));
        EXPECT_EQ(c.valid, kvo::ScenarioName::isValid(QString::fromWCharArray(c.name)));
    }
}

TEST(ScenarioRecord, PublishingChecksItsInputsAndNeedsAModel)
{
    Scenario s;
    std::wstring package = L"stale";
    Scenario::PublishRequest request;
    request.name = L"Plan";
    EXPECT_EQ(Scenario::Failed, s.publish(package, request)) << "no city model is open";
    // The output path is emptied even on failure, so a caller cannot mistake an old path for a new
    // package.
    EXPECT_TRUE(package.empty());

    int runs = 0;
    // The publisher captures the local counter by reference, so it must be reset before this test
    // returns. With it in place, publishing succeeds without a model.
    Scenario::setPublisher([&runs](const Scenario&, const Scenario::PublishRequest& r, std::wstring& path) {
        ++runs;
        path = r.workFolder + L"/" + r.name + L".zip";
        return Scenario::Succeeded;
    });
    request.workFolder = L"/tmp/w";
    EXPECT_EQ(Scenario::Succeeded, s.publish(package, request));
    EXPECT_EQ(L"/tmp/w/Plan.zip", package);
    for (const wchar_t* bad : {L"", L"..", L"a/b"}) {
        request.name = bad;
        EXPECT_EQ(Scenario::Failed, s.publish(package, request));
    }
    // Still 1 after the three bad names: the name is checked before the publisher is called.
    EXPECT_EQ(1, runs);
    Scenario::setPublisher(nullptr);
}

} // namespace
