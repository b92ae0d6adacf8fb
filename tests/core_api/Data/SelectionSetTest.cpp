// The selection set over a real model: selectable classes, fan-out, hooks (also re-entered
// from a hook), budgets shared across classes.

#include "support/CoreModelFixture.h"

#include "core_api/Data/SelectionSet.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"

namespace {

using kvo::api::FeatureSet;

// Records the hooks; may call back into the set from a hook.
class Recording : public kvo::api::SelectionSet
{
public:
    using SelectionSet::SelectionSet;
    // Each hook adds one character in call order, so a string such as "<>s" checks how many hooks
    // ran and in what order.
    std::string hooks;
    bool reenter = false;

protected:
    void signalSelectionWillChange() override { hooks += "<"; }
    void signalSelectionHasChanged() override
    {
        hooks += ">";
        if (reenter) {
            queryCount(-1, -1); // the lock is recursive: no deadlock
        }
    }
    void signalSelectableClassIDsHaveChanged() override { hooks += "s"; }
};

// Every test starts with five Roads and five Trees, inserted through CityObject before any
// selection set exists.
class SelectionSetTest : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        model = createModel();
        ASSERT_TRUE(model);
        db = model->Db();
        for (const wchar_t* name : {L"Roads", L"Trees"}) {
            kvo::CityObject obj(db, std::wstring(name));
            for (int i = 0; i < 5; ++i) {
                // The ids are kept in insertion order under their class, so ids[roads][1] is the
                // second road inserted.
                ids[obj.classId()].push_back(obj.insert());
            }
        }
        roads = db->GetClassID(L"Roads");
        trees = db->GetClassID(L"Trees");
    }
    // A max of -1 sets no limit. The returned count is the query's own and is kept apart from the
    // size of the result, so a test can check one against the other.
    std::vector<kvo::ClassFeatureID> collect(const kvo::api::SelectionSet& s, int16_t cls, int64_t max,
                                             int64_t* returned = nullptr)
    {
        std::vector<kvo::ClassFeatureID> out;
        kvo::EnumerateIntoPushBackContainer<std::vector<kvo::ClassFeatureID>> sink(out);
        const int64_t n = s.queryClassFeatureIDs(sink, cls, max);
        if (returned) {
            *returned = n;
        }
        return out;
    }

    kvo::api::CoreCityModelPtr model;
    kvo::Database* db = nullptr;
    std::map<int16_t, std::vector<int64_t>> ids;
    // The queries take -1 as "all classes", so these two must hold real class ids before a test
    // passes them on.
    int16_t roads = -1, trees = -1;
};

TEST_F(SelectionSetTest, SelectableClassesFollowTheKindCodes)
{
    Recording s(db);
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const int kind = schema[i].ClassType();
        // The bound is strict: a kind of 200 is not selectable, 201 is. The streamed index names
        // the class that failed.
        EXPECT_EQ(s.isSelectableClassID(static_cast<int16_t>(i)), kind == 104 || kind > 200) << i;
    }
    const int16_t surfaces = db->GetClassID(L"TerrainSurfaces");
    s.combineFeature(FeatureSet::Union, surfaces, 10);
    EXPECT_EQ(s.hooks, "") << "a class that is not selectable changes nothing";
    // Even with the second argument true, a class that is not selectable gets no feature set.
    EXPECT_EQ(s.getFeatureSet(surfaces, true), nullptr);
    s.clear(-1);
    EXPECT_EQ(s.hooks, "") << "nothing to clear, no hook";
}

TEST_F(SelectionSetTest, ChangesAreBracketedByHooksAndMayReenter)
{
    Recording s(db);
    s.reenter = true;
    // Union gives one "<>"; the Replace after it gives two, one for clearing the tree and one for
    // adding the road.
    s.combineFeature(FeatureSet::Union, trees, ids[trees][0]);
    s.combineFeature(FeatureSet::Replace, roads, ids[roads][1]);
    EXPECT_EQ(s.hooks, "<><><>") << "Replace clears every class first";
    EXPECT_FALSE(s.queryContains(trees, ids[trees][0]));
    EXPECT_TRUE(s.queryContainsOnly(roads, ids[roads][1]));

    s.hooks.clear();
    // Toggling takes out the only selected road. The selection is then empty, but the set of the
    // class remains, unlike after setSelectableClassID below.
    s.toggleFeature(roads, ids[roads][1]);
    EXPECT_TRUE(s.queryIsEmpty(-1));
    EXPECT_NE(s.getFeatureSet(roads), nullptr) << "the entry stays";

    // Trees need a selected feature here: dropping it is what gives the "<>" ahead of the "s".
    s.combineFeature(FeatureSet::Union, trees, ids[trees][2]);
    s.hooks.clear();
    s.setSelectableClassID(trees, false);
    EXPECT_EQ(s.hooks, "<>s");
    EXPECT_EQ(s.getFeatureSet(trees), nullptr);

    s.hooks.clear();
    Recording other(db);
    // The cast makes a value outside the known operations. The call is still bracketed by hooks,
    // and the log names the number.
    s.combineSet(static_cast<FeatureSet::OperationType>(7), other);
    EXPECT_EQ(s.hooks, "<>");
    EXPECT_TRUE(log.contains(40000, "invalid set operation used: 7"));
}

TEST_F(SelectionSetTest, FanOutAndSharedBudgets)
{
    kvo::api::SelectionSet s(db);
    std::vector<kvo::ClassFeatureID> items;
    for (int i = 0; i < 2; ++i) {
        items.emplace_back(roads, ids[roads][i]);
    }
    for (int i = 0; i < 5; ++i) {
        items.emplace_back(trees, ids[trees][i]);
    }
    kvo::FeedFromContainer<std::vector<kvo::ClassFeatureID>> feed(items);
    s.combineFeatures(FeatureSet::Union, feed);
    EXPECT_EQ(s.queryCount(-1, -1), 7);

    int64_t returned = 0;
    // With a budget of 3, the class with the lower id is served first: both roads and one tree, or
    // three trees. Sorting the items gives the expected order whichever class that is.
    const auto first3 = collect(s, -1, 3, &returned);
    EXPECT_EQ(returned, 3);
    std::vector<kvo::ClassFeatureID> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(first3, std::vector<kvo::ClassFeatureID>(sorted.begin(), sorted.begin() + 3))
        << "classes in ascending order, ids ascending";

    // The rows come in the same order; a sink that refuses one stops the whole query, the other
    // classes included, and the refused row is not counted.
    std::vector<kvo::ClassFeatureID> rows;
    // A callback that returns nothing accepts every row, while one returning bool can refuse, as
    // the next sink does on its second call.
    auto rowSink = kvo::enumerateWith<FeatureSet::FeatureRow>(
        [&rows](FeatureSet::FeatureRow row) { rows.emplace_back(row.first, row.second->ID()); });
    EXPECT_EQ(s.queryFeatures(rowSink, -1, -1), 7);
    EXPECT_EQ(rows, sorted);
    int calls = 0;
    auto refusing =
        kvo::enumerateWith<FeatureSet::FeatureRow>([&calls](FeatureSet::FeatureRow) { return ++calls < 2; });
    EXPECT_EQ(s.queryFeatures(refusing, -1, -1), 1);
    EXPECT_EQ(calls, 2);
    rows.clear();
    EXPECT_EQ(s.queryFeatures(rowSink, -1, 3), 3);
    EXPECT_EQ(rows, first3);

    // A filter over all classes acts only where its properties exist.
    fdo::Expression lanes;
    ASSERT_TRUE(lanes.FromString(L"Lanes IS NULL"));
    // The roads were inserted without a value for Lanes, so both match and stay. The five trees
    // meet an empty operand and all drop out.
    s.combineFilter(FeatureSet::Intersection, &lanes, -1);
    EXPECT_EQ(s.queryCount(roads, -1), 2);
    EXPECT_EQ(s.queryCount(trees, -1), 0) << "an inapplicable filter is an empty operand";

    // Intersection with items of one class drops the others.
    kvo::api::SelectionSet t(db);
    t.addAllFeatures(trees);
    t.addAllFeatures(roads);
    std::vector<kvo::ClassFeatureID> one = {{trees, ids[trees][3]}};
    kvo::FeedFromContainer<std::vector<kvo::ClassFeatureID>> oneFeed(one);
    t.combineFeatures(FeatureSet::Intersection, oneFeed);
    EXPECT_EQ(t.getFeatureSet(roads), nullptr);
    EXPECT_EQ(collect(t, -1, -1), one);

    // Set operations between selections, and inversion.
    kvo::api::SelectionSet u(db);
    // At this point s holds two roads and t one tree: the union has 3 features, and taking t away
    // leaves 2. No tree is selected then, so inverting selects all five.
    u.combineSet(FeatureSet::Replace, s);
    u.combineSet(FeatureSet::Union, t);
    EXPECT_EQ(u.queryCount(-1, -1), 3);
    u.combineSet(FeatureSet::Difference, t);
    EXPECT_EQ(u.queryCount(-1, -1), 2);
    u.invert(trees);
    EXPECT_EQ(u.queryCount(trees, -1), 5);
    EXPECT_NE(u.prettyPrint().find(L"Selection set:\n\t"), std::wstring::npos);
}

} // namespace
