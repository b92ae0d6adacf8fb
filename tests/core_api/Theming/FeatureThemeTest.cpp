// Feature themes, the theme list and the highlighting manager over a real model database.

#include "core_api/Data/SelectionSet.h"
#include "core_api/Theming/HighlightingManager.h"
#include "core_api/Theming/ThemingFactory.h"
#include "core_api/Theming/Themings.h"

#include "FdoBridge/Expression.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/Layer.h"
#include "YMR_Visualization/RGXGraphicsContext.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using kvo::ObjectInfo;
using ::testing::ElementsAre;
using ColorMap = std::map<ObjectInfo, ymr::Color>;

namespace {

const ymr::Color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

// Buildings with the roof heights 1, 2, 3, 10, 11, 12 (ids 1 ... 6) and two trees.
class FeatureThemeTest : public ::testing::Test
{
protected:
    // The ids and roof heights that the tests quote depend on this order of inserts: building 3 is
    // 3.0 high, 4 is 10.0 and 6 is 12.0. The class ids are looked up last, once both classes have
    // features and the layer refers to them. A failed ASSERT here makes GoogleTest skip the test
    // body, so no test runs on a half-filled database.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(
            db.Create(kvo::fromQ(dir.filePath("Town.sqlite")), kvo::SRSCoordSys::Create(L"LL84"), L""));
        kvo::CityObject building(&db, L"Buildings");
        for (double h : {1.0, 2.0, 3.0, 10.0, 11.0, 12.0}) {
            building.setDouble(L"RoofHeight", h);
            ASSERT_GT(building.insert(), 0);
        }
        kvo::CityObject tree(&db, L"Trees");
        for (double h : {4.0, 8.0}) {
            tree.setDouble(L"Height", h);
            ASSERT_GT(tree.insert(), 0);
        }
        kvo::Layer layer(&db);
        layer.setName(L"City");
        layer.setClassNames(L"Buildings;Trees");
        ASSERT_GT(layer.insert(), 0);
        buildings = db.GetClassID(L"Buildings");
        trees = db.GetClassID(L"Trees");
    }

    // Builds a theme on the roof heights but does not refresh it, so callers run refresh() before
    // they read breaks or colours. A non-empty subset is an expression that limits the theme to
    // the matching buildings. The helper returns a value, which rules out ASSERT macros; a failed
    // creation is recorded by EXPECT and null is handed back.
    std::shared_ptr<kvo::ThemingItem> theme(kvo::ThemingDistributionType type, unsigned buckets,
                                            const std::wstring& subset = L"")
    {
        kvo::ThemingConfig c;
        c.ThemeName = L"Roofs";
        c.ClassName = L"Buildings";
        c.PropertyName = L"RoofHeight";
        c.NumBuckets = buckets;
        c.Type = type;
        c.Enabled = true;
        c.ColorPaletteType = kvo::ColorUtil::PaletteExplicit;
        c.Palette = {kRed, kGreen, kBlue, kRed, kGreen, kBlue};
        // One colour per bucket, in bucket order: two buckets give red and green. The list holds
        // six colours, so a seventh bucket would get a value-initialised one.
        c.Palette.resize(buckets);
        c.SubsetName = subset.empty() ? L"" : L"Subset";
        c.SubsetFdoExpr = subset;
        auto t = std::dynamic_pointer_cast<kvo::ThemingItem>(kvo::ThemingFactory::Instance().Create(&db, c));
        EXPECT_TRUE(t);
        return t;
    }
    // Gives the six buildings the same starting colour. The colour functions change the entries of
    // such a map in place, so its keys decide which features are asked about.
    ColorMap buildingMap(ymr::Color base = {}) const
    {
        ColorMap m;
        for (int64_t id = 1; id <= 6; ++id) {
            m[ObjectInfo(buildings, id)] = base;
        }
        return m;
    }

    // Members are destroyed in reverse order, so db goes before the directory that holds its file
    // is removed.
    QTemporaryDir dir;
    kvo::Database db;
    int16_t buildings = -1, trees = -1;
    ymrtest::LogCapture log;
};

} // namespace

TEST_F(FeatureThemeTest, DistributionsOverTheDatabase)
{
    // A theme with n buckets has n + 1 breaks, from the lowest to the highest value. Equal
    // intervals: (12 - 1) / 2 = 5.5, so the middle break is 6.5. Quantiles put two heights in each
    // of three buckets, which start at 1, 3 and 11. Jenks splits at the wide gap and gives 10, the
    // first value of the upper class. The logarithmic break is the geometric middle, sqrt(1 * 12),
    // about 3.46.
    struct Case
    {
        const char* name;
        kvo::ThemingDistributionType type;
        unsigned buckets;
        std::vector<double> breaks;
    } cases[] = {
        {"equal", kvo::DistributionEqualInterval, 2, {1, 6.5, 12}},
        {"quantile", kvo::DistributionQuantile, 3, {1, 3, 11, 12}},
        {"jenks", kvo::DistributionJenks, 2, {1, 10, 12}},
        {"logarithmic", kvo::DistributionLogarithmic, 2, {1, std::sqrt(12.0), 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = theme(c.type, c.buckets);
        ASSERT_TRUE(t->refresh());
        std::vector<double> got;
        for (const fdo::Value& v : t->breaks()) {
            got.push_back(v.AsReal());
        }
        // Fatal on purpose: the loop below indexes both lists by the same counter.
        ASSERT_EQ(got.size(), c.breaks.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.breaks[i], 1e-9) << i;
        }
    }
    // Standard deviation: the population variance of the six heights and their mean.
    auto sd = theme(kvo::DistributionStandardDev, 2);
    ASSERT_TRUE(sd->refresh());
    // The mean is 39 / 6 = 6.5. The squared distances from it are twice 30.25 + 20.25 + 12.25,
    // which is 125.5, so the next break lies sqrt(125.5 / 6), about 4.57, above the mean.
    EXPECT_NEAR(sd->breaks()[1].AsReal(), 6.5, 1e-9);
    EXPECT_NEAR(sd->breaks()[2].AsReal() - 6.5, std::sqrt(125.5 / 6), 1e-6);
}

TEST_F(FeatureThemeTest, BucketCountFollowsTheDistinctValues)
{
    auto t = theme(kvo::DistributionIndividual, 6);
    EXPECT_TRUE(t->refresh());
    kvo::ThemingConfig c;
    c.ThemeName = L"Trees";
    c.ClassName = L"Trees";
    c.PropertyName = L"Height";
    c.NumBuckets = 6;
    c.Palette.assign(6, kRed);
    auto item = std::dynamic_pointer_cast<kvo::ThemingItem>(kvo::ThemingFactory::Instance().Create(&db, c));
    ASSERT_TRUE(item);
    unsigned requested = 0;
    // Only two distinct heights, 4 and 8, exist for six buckets. The theme can still be created;
    // this query reports the mismatch and hands back the requested count.
    EXPECT_TRUE(item->bucketNumInvalid(requested));
    EXPECT_EQ(requested, 6u);
    kvo::CityObject tree(&db, L"Trees");
    // Five new heights make seven distinct values, enough for six buckets. The same item now
    // passes without being configured again, so the check follows the current data.
    for (int h = 20; h < 25; ++h) {
        tree.setDouble(L"Height", h);
        tree.insert();
    }
    EXPECT_FALSE(item->bucketNumInvalid(requested));
    kvo::ThemingConfig back;
    // The configured count is still the requested six, not lowered to the two values found at
    // first.
    item->getConfig(back);
    EXPECT_EQ(back.NumBuckets, 6u);
    EXPECT_FALSE(t->refresh()); // not outdated: nothing to do
}

TEST_F(FeatureThemeTest, ConfigureRefusesUnknownNames)
{
    kvo::ThemingConfig c;
    c.ClassName = L"Castles";
    c.PropertyName = L"RoofHeight";
    EXPECT_FALSE(kvo::ThemingFactory::Instance().Create(&db, c));
    EXPECT_TRUE(log.contains(30000, "Configure theming has failed, invalid class name 'Castles'"));
    c.ClassName = L"Buildings";
    c.PropertyName = L"Turrets";
    EXPECT_FALSE(kvo::ThemingFactory::Instance().Create(&db, c));
    EXPECT_TRUE(log.contains(30000, "invalid property name 'Turrets'"));
    // An empty class name selects a terrain theme. The unknown property name is still set, but it
    // no longer makes the creation fail.
    c.ClassName.clear();
    auto terrain = kvo::ThemingFactory::Instance().Create(&db, c);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->type(), kvo::ThemingTypeTerrain);
}

TEST_F(FeatureThemeTest, ColoursFromTheCacheAndSubsets)
{
    auto t = theme(kvo::DistributionJenks, 2);
    ASSERT_TRUE(t->refresh());
    // The break is 10 and belongs to the upper bucket: building 3 (3.0) is red, building 4 (10.0)
    // is green. A feature without a theme colour gets the empty colour, as the tree, the unknown
    // ids and the disabled theme show.
    EXPECT_EQ(t->getColor(ObjectInfo(buildings, 3)), kRed);
    EXPECT_EQ(t->getColor(ObjectInfo(buildings, 4)), kGreen);
    EXPECT_EQ(t->getColor(ObjectInfo(trees, 1)), ymr::Color{});
    EXPECT_EQ(t->getColor(ObjectInfo(buildings, 999)), ymr::Color{}); // past the cache's end
    EXPECT_EQ(t->getColor(ObjectInfo(buildings, -5)), ymr::Color{});
    t->setEnabled(false);
    EXPECT_EQ(t->getColor(ObjectInfo(buildings, 3)), ymr::Color{});

    // The subset leaves 10, 11 and 12, so the breaks are 10, 11 and 12. Building 4 falls in the
    // first bucket. Building 6 equals the last break and still counts in the last bucket, while
    // building 1 is outside the subset and stays uncoloured.
    auto tall = theme(kvo::DistributionEqualInterval, 2, L"RoofHeight > 5");
    ASSERT_TRUE(tall->isSubsetTheme());
    ASSERT_TRUE(tall->refresh());
    EXPECT_EQ(tall->getColor(ObjectInfo(buildings, 1)), ymr::Color{});
    EXPECT_EQ(tall->getColor(ObjectInfo(buildings, 4)), kRed);
    EXPECT_EQ(tall->getColor(ObjectInfo(buildings, 6)), kGreen);

    // A changed feature reaches the colours through the list's reload, without new breaks.
    kvo::Themings list;
    list.addTheme(tall);
    kvo::CityObject b(&db, L"Buildings");
    b.setDouble(L"RoofHeight", 10.0);
    b.update(6);
    // The database update alone is not announced to the list, so the caller names the changed
    // feature. Building 6 drops from 12 to 10, below the middle break of 11, and turns from green
    // to red.
    list.onFeatureChanged(buildings, 6);
    EXPECT_EQ(tall->getColor(ObjectInfo(buildings, 6)), kRed);
}

TEST_F(FeatureThemeTest, ThemeListOrderNamesAndColours)
{
    kvo::Themings list;
    auto a = theme(kvo::DistributionJenks, 2), b = theme(kvo::DistributionJenks, 2),
         c = theme(kvo::DistributionEqualInterval, 2);
    // Priority 0 asks the list to assign one: a gets 1 and b gets 2. The explicit 2 of c is kept
    // although b already has it. The three themes are created with the same name, and the list has
    // to rename the later ones.
    a->setPriority(0);
    b->setPriority(0);
    c->setPriority(2);
    list.addTheme(a);
    list.addTheme(b);
    list.addTheme(c);
    EXPECT_EQ(a->priority(), 1u);
    EXPECT_EQ(b->priority(), 2u);
    EXPECT_EQ(c->priority(), 2u);
    EXPECT_EQ(list.maxPriority(), 2u);
    EXPECT_EQ(a->name(), L"Roofs");
    EXPECT_NE(b->name(), L"Roofs");
    EXPECT_NE(c->name(), b->name());

    std::vector<std::shared_ptr<kvo::ThemingItem>> pushed;
    kvo::EnumerateIntoPushBackContainer<decltype(pushed)> sink(pushed);
    // An unknown id yields a null entry in its place, so the results stay aligned with the
    // requested ids.
    list.getThemesByIds(sink, {a->uniqueID(), 999999, b->uniqueID()});
    EXPECT_THAT(pushed, ElementsAre(a, nullptr, b));

    for (auto& t : {a, b, c}) {
        ASSERT_TRUE(t->refresh());
    }
    // a (priority 1) is asked first: red under 10, green from 10.
    ColorMap m = buildingMap();
    EXPECT_TRUE(list.updateColors(m));
    EXPECT_EQ(m[ObjectInfo(buildings, 1)], kRed);
    EXPECT_EQ(m[ObjectInfo(buildings, 5)], kGreen);

    // Half-transparent theme colours blend over the base.
    a->setColorTable({{0, 0, 100, 0}, {50, 0, 0, 128}});
    ColorMap base = buildingMap({10, 20, 30, 255});
    base[ObjectInfo(buildings, 5)] = {100, 100, 100, 255};
    list.updateColors(base);
    // Alpha 0 with colour channels still lays the channels on (only 0, 0, 0, 0 lays nothing).
    EXPECT_EQ(base[ObjectInfo(buildings, 1)], (ymr::Color{10, 20, 130, 255}));
    EXPECT_EQ(base[ObjectInfo(buildings, 5)], (ymr::Color{99, 49, 49, 255}));

    list.removeThemeByName(L"no such theme");
    list.removeTheme(a);
    list.removeTheme(b);
    list.removeTheme(c);
    EXPECT_TRUE(list.isEmpty());
    ColorMap untouched = buildingMap();
    EXPECT_FALSE(list.updateColors(untouched));
}

TEST(HighlightingColors, CombineColors)
{
    using kvo::api::HighlightingManager;
    // The overlay's channels are added at full strength to what its alpha leaves of the base, with
    // fractions cut off. Alpha 127 leaves about half: 200 becomes 100, and red 255 + 100 is capped
    // at 255. An opaque overlay replaces the base, including its alpha.
    struct Case
    {
        ymr::Color base, over, result;
    } cases[] = {
        {{10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}},
        {{0, 0, 0, 0}, {255, 0, 0, 127}, {255, 0, 0, 127}},
        {{0, 0, 255, 255}, {255, 0, 0, 127}, {255, 0, 127, 255}},
        {{9, 9, 9, 9}, {1, 2, 3, 255}, {1, 2, 3, 255}},
        // The default selection colour over a light object passes 255: it saturates.
        {{200, 200, 200, 255}, {255, 0, 0, 127}, {255, 100, 100, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HighlightingManager::CombineColors(c.base, c.over), c.result);
    }
}

// Colours are laid on in a fixed order: theme, class or feature highlight, selection, mouse-over.
// Each stage blends over the result of the one before, so swapping two stages would change the
// expected numbers.
TEST_F(FeatureThemeTest, HighlightingStages)
{
    kvo::RGXGraphicsContext view;
    auto themes = std::make_shared<kvo::Themings>();
    auto t = theme(kvo::DistributionJenks, 2);
    t->setColorTable({{0, 0, 0, 0}, {0, 0, 0, 0}});
    themes->addTheme(t);
    ASSERT_TRUE(t->refresh());
    t->setColorTable({{0, 0, 100, 0}, {0, 0, 0, 0}}); // a faint blue on the low roofs

    auto selection = std::make_shared<kvo::api::SelectionSet>(&db);
    fdo::Expression filter;
    ASSERT_TRUE(filter.FromString(L"RoofHeight >= 11"));
    selection->combineFilter(kvo::api::FeatureSet::Replace, &filter, buildings);

    // The database argument is null, yet getDatabase() below returns db, so the manager has to
    // obtain it from the objects it is given.
    kvo::api::HighlightingManager manager(&view, nullptr, selection, {255, 0, 0, 127}, themes);
    kvo::IHighlighting& highlighting = manager;
    EXPECT_EQ(manager.getDatabase(), &db);
    EXPECT_FALSE(highlighting.isEmpty());

    manager.addMxHighlighting(buildings, {0, 255, 0, 127});
    // The overload with ids highlights single features, here building 2, and takes precedence over
    // the colour of the whole class.
    manager.addMxHighlighting(buildings, std::vector<int64_t>{2}, {0, 0, 255, 255});
    manager.setMouseOver(ObjectInfo(buildings, 6), {0, 0, 0, 128});

    // Opaque black as the base makes each stage's share readable. On building 6 the class gives
    // green 255, the selection cuts it to 127 and adds red 255, and the mouse-over with alpha 128
    // darkens these to 126 and 63.
    ColorMap m = buildingMap({0, 0, 0, 255});
    EXPECT_TRUE(highlighting.getColors(m));
    // 1: theme (0, 0, 100, 0) over black, then the class highlight.
    EXPECT_EQ(m[ObjectInfo(buildings, 1)], (ymr::Color{0, 255, 50, 255}));
    // 2: the feature highlight hides the class highlight.
    EXPECT_EQ(m[ObjectInfo(buildings, 2)], (ymr::Color{0, 0, 255, 255}));
    // 4: class highlight only (not selected: 10 < 11).
    EXPECT_EQ(m[ObjectInfo(buildings, 4)], (ymr::Color{0, 255, 0, 255}));
    // 5: class highlight, then the selection held as a filter.
    EXPECT_EQ(m[ObjectInfo(buildings, 5)], (ymr::Color{255, 127, 0, 255}));
    // 6: as 5, then the mouse-over.
    EXPECT_EQ(m[ObjectInfo(buildings, 6)], (ymr::Color{126, 63, 0, 255}));

    // A selection colour with alpha 0 switches the stage off; the manager is still not empty.
    manager.setSelectionColor({255, 0, 0, 0});
    ColorMap again = buildingMap({0, 0, 0, 255});
    highlighting.getColors(again);
    EXPECT_EQ(again[ObjectInfo(buildings, 5)], (ymr::Color{0, 255, 0, 255}));
    EXPECT_FALSE(highlighting.isEmpty());

    ColorMap empty;
    EXPECT_FALSE(highlighting.getColors(empty));
    EXPECT_TRUE(log.contains(30000, "don't call HighlightingManager::getColors() with an empty color map"));
}

TEST_F(FeatureThemeTest, HighlightingNotifiesTheView)
{
    kvo::RGXGraphicsContext view;
    kvo::api::HighlightingManager manager(&view, &db);
    // The fixture inserts a single layer, so the first record read is the one that shows both
    // Buildings and Trees.
    kvo::Layer layer(&db);
    ASSERT_TRUE(layer.querySequential());
    ASSERT_TRUE(layer.readNext());
    const int64_t cityLayer = layer.getID();
    layer.endQuery();

    manager.removeMxHighlighting(5);
    EXPECT_TRUE(view.regeneratedLayers().empty());
    // The overload with feature ids regenerates the layer of the class even though no highlight
    // was recorded for building 1.
    manager.removeMxHighlighting(buildings, std::vector<int64_t>{1});
    EXPECT_THAT(view.regeneratedLayers(), ElementsAre(cityLayer));
    view.clearRecords();
    manager.addMxHighlighting(trees, ymr::Color{});
    EXPECT_TRUE(view.regeneratedLayers().empty()); // recorded silently
    manager.addMxHighlighting(trees, kRed);
    // Clearing is reported as the single entry -1 instead of the id of a layer.
    manager.clearMxHighlighting();
    EXPECT_THAT(view.regeneratedLayers(), ElementsAre(cityLayer, -1));

    view.clearRecords();
    manager.setMouseOver(ObjectInfo(buildings, 1), kRed);
    // Setting the same feature and colour again must not reach the view, so one record is
    // expected.
    manager.setMouseOver(ObjectInfo(buildings, 1), kRed);
    ASSERT_EQ(view.appliedColors().size(), 1u);
    manager.clearMouseOver();
    ASSERT_EQ(view.appliedColors().size(), 2u);
    // Clearing the mouse-over sends the empty colour for the feature that had it, and for no
    // other.
    EXPECT_EQ(view.appliedColors()[1], (ColorMap{{ObjectInfo(buildings, 1), ymr::Color{}}}));

    view.clearRecords();
    // Setting the colour it already has must not regenerate layers, and neither may a change
    // notice to a manager without a database.
    manager.setSelectionColor(manager.getSelectionColor());
    kvo::api::HighlightingManager noDatabase(&view);
    noDatabase.featuresChanged(-1);
    EXPECT_TRUE(view.regeneratedLayers().empty());
}
