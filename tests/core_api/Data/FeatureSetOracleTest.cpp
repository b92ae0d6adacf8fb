// Feature sets on a real model database, checked against an in-memory set of ids: random
// sequences of the four operations over ids, id lists, complements, filters, extents and other
// sets, with the queries, their budgets and the form conversions.

#include "support/CoreModelFixture.h"

#include "core_api/Data/FeatureSet.h"

#include "FdoBridge/Database.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Data/Database.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace {

using kvo::api::FeatureSet;
using Ids = std::set<int64_t>;

// In-memory copy of one inserted row, from which the expected results are worked out without
// asking the database.
struct Feature
{
    int64_t id;
    int64_t kind; // a small integer column, never null
    // Lower corner of the geometry, which is a box two units wide and high.
    double x, y;
};

// Fills three classes with random rows and keeps a copy of each, so that every answer of a
// FeatureSet can be compared with plain set arithmetic on ids.
class FeatureSetOracle : public ymrtest::ModelFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since createModel uses what it prepares.
        ModelFixture::SetUp();
        model = createModel();
        ASSERT_TRUE(model);
        db = model->Db();
        struct ClassSeed
        {
            const wchar_t* name;
            const wchar_t* kindColumn;
            int count;
        } seeds[] = {
            {L"Roads", L"Lanes", 1500}, {L"Buildings", L"RoofType", 1200}, {L"Trees", L"Height", 900}};
        // The fixed seed gives the same rows in each run, so a failing sequence can be repeated.
        std::mt19937 rng(7);
        for (const ClassSeed& s : seeds) {
            kvo::CityObject obj(db, std::wstring(s.name));
            ASSERT_TRUE(obj.isValid());
            ASSERT_TRUE(obj.beginBulk());
            std::vector<Feature>& rows = features[obj.classId()];
            for (int i = 0; i < s.count; ++i) {
                // The values in braces are evaluated from left to right, which keeps the random
                // draws in a fixed order. The id is 0 until insert returns the real one.
                Feature f{0, static_cast<int64_t>(rng() % 6), double(rng() % 1000), double(rng() % 1000)};
                obj.setGeometry(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(f.x, f.y, f.x + 2, f.y + 2)));
                obj.setInt(s.kindColumn, f.kind);
                f.id = obj.insert();
                ASSERT_GT(f.id, 0);
                // Rows are kept in insertion order. Later tests compare them with results in id
                // order and search by them, so they rely on ids that rise with each insert.
                rows.push_back(f);
            }
            ASSERT_TRUE(obj.endBulk());
            kindColumn[obj.classId()] = s.kindColumn;
            classes.push_back(obj.classId());
        }
    }

    // The universe of a class, against which complements and inversions are computed.
    Ids all(int16_t cls) const
    {
        Ids out;
        for (const Feature& f : features.at(cls)) {
            out.insert(f.id);
        }
        return out;
    }
    // Counterpart of a filter or an extent: the predicate repeats in C++ the condition that the
    // feature set is given.
    Ids where(int16_t cls, const std::function<bool(const Feature&)>& pred) const
    {
        Ids out;
        for (const Feature& f : features.at(cls)) {
            if (pred(f)) {
                out.insert(f.id);
            }
        }
        return out;
    }

    // The operation as the oracle sees it, with x as the current content and y as the operand. For
    // x = {1, 2} and y = {2, 3}, Replace gives {2, 3}, Union {1, 2, 3}, Difference {1} and the
    // default, Intersection, {2}. The standard algorithms need sorted input, which std::set
    // provides.
    static Ids combine(int op, const Ids& x, const Ids& y)
    {
        Ids out;
        switch (op) {
        case FeatureSet::Replace:
            return y;
        case FeatureSet::Union:
            std::set_union(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
            break;
        case FeatureSet::Difference:
            std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
            break;
        default:
            std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
            break;
        }
        return out;
    }

    // A negative max means no limit. The returned number must match what the sink received; this
    // holds for a sink that accepts everything, as this one does.
    static std::vector<int64_t> ids(const FeatureSet& set, int64_t max)
    {
        std::vector<int64_t> out;
        kvo::EnumerateIntoPushBackContainer<std::vector<int64_t>> sink(out);
        const int64_t delivered = set.queryFeatureIDs(sink, max);
        EXPECT_EQ(delivered, static_cast<int64_t>(out.size()));
        return out;
    }

    // Every query agrees with the oracle.
    void check(const FeatureSet& set, const Ids& oracle, std::mt19937& rng, int16_t cls)
    {
        const std::vector<int64_t> expected(oracle.begin(), oracle.end());
        // An ASSERT in a helper leaves only the helper, so the loop of the random test looks at
        // HasFailure to stop.
        ASSERT_EQ(ids(set, -1), expected) << kvo::W2U(set.prettyPrint());
        EXPECT_EQ(set.queryCount(-1), static_cast<int64_t>(oracle.size()));
        EXPECT_EQ(set.queryIsEmpty(), oracle.empty());
        // From 0 to 4, so a budget of nothing and budgets larger than the set both occur.
        const int64_t budget = rng() % 5;
        const std::vector<int64_t> head(expected.begin(),
                                        expected.begin() + std::min<size_t>(budget, expected.size()));
        EXPECT_EQ(ids(set, budget), head);
        const int64_t counted = set.queryCount(budget);
        // Complements print "[optimized]" too, so the NOT in their filter is what tells them from
        // id lists. A list reports its full size whatever the budget: ten ids with a budget of 3
        // count as 10, while the other forms stop at 3.
        const bool list = set.prettyPrint().find(L"[optimized]") != std::wstring::npos &&
                          set.getFilter().ToString().find(L"NOT") == std::wstring::npos;
        EXPECT_EQ(counted, list ? static_cast<int64_t>(oracle.size())
                                : std::min<int64_t>(budget, static_cast<int64_t>(oracle.size())));
        const auto& rows = features.at(cls);
        for (int k = 0; k < 3; ++k) {
            const int64_t id = rows[rng() % rows.size()].id;
            EXPECT_EQ(set.queryContains(id), oracle.count(id) > 0) << id;
        }
        if (!oracle.empty()) {
            const int64_t first = *oracle.begin();
            EXPECT_EQ(set.queryContainsOnly(first), oracle.size() == 1);
        }
        // The filter form selects the same rows as the set.
        FeatureSet viaFilter(db, cls);
        const fdo::Expression filter = set.getFilter();
        // The new set is empty, so the union must leave exactly the rows that the filter selects.
        viaFilter.combineFilter(FeatureSet::Union, &filter);
        EXPECT_EQ(viaFilter.queryCount(-1), static_cast<int64_t>(oracle.size()));
        // A copy and a Replace by the set are the same set.
        FeatureSet copy(set);
        EXPECT_EQ(copy.prettyPrint(), set.prettyPrint());
        FeatureSet replaced(db, cls);
        replaced.combineSet(FeatureSet::Replace, set);
        EXPECT_EQ(replaced.queryCount(-1), static_cast<int64_t>(oracle.size()));
    }

    kvo::api::CoreCityModelPtr model;
    // Plain pointer taken from the model, usable only while the model member is held.
    kvo::Database* db = nullptr;
    std::map<int16_t, std::vector<Feature>> features;
    std::map<int16_t, std::wstring> kindColumn;
    // Class ids in the order of the seeds, so classes[0] is Roads.
    std::vector<int16_t> classes;
};

TEST_F(FeatureSetOracle, RandomSequencesMatchTheOracle)
{
    std::mt19937 rng(1234);
    int sequences = 0;
    // Stops at the first sequence that fails, to keep the output readable. The count checked after
    // the loop shows whether all sequences ran.
    for (; sequences < 1200 && !HasFailure(); ++sequences) {
        const int16_t cls = classes[rng() % classes.size()];
        const auto& rows = features[cls];
        const Ids universe = all(cls);
        FeatureSet set(db, cls);
        Ids oracle;
        const int steps = 1 + rng() % 6;
        for (int step = 0; step < steps; ++step) {
            // Drawn before the kind of step is known, so the steps that need no operation use up a
            // random number as well.
            const auto op = static_cast<FeatureSet::OperationType>(rng() % 4);
            Ids operand;
            std::wstring what;
            switch (rng() % 9) {
            case 0: {
                const int64_t id = rows[rng() % rows.size()].id;
                operand = {id};
                set.combineFeature(op, id);
                what = L"id";
                break;
            }
            case 1: {
                std::vector<int64_t> list;
                // The list has 0 to 39 entries, so an empty operand is covered too. The oracle's
                // set drops the repeated ids, and the feature set has to do the same.
                for (int n = rng() % 40; n > 0; --n) {
                    list.push_back(rows[rng() % rows.size()].id); // duplicates on purpose
                }
                operand.insert(list.begin(), list.end());
                kvo::FeedFromContainer<std::vector<int64_t>> feed(list);
                set.combineFeatures(op, feed);
                what = L"ids";
                break;
            }
            case 2: {
                // Another set in the complement form.
                FeatureSet other(db, cls);
                other.addAllFeatures();
                Ids left;
                for (int n = rng() % 30; n > 0; --n) {
                    const int64_t id = rows[rng() % rows.size()].id;
                    // Taking single ids out of the full set keeps it in complement form. An id
                    // drawn twice must be harmless, as it is in the oracle's set.
                    other.combineFeature(FeatureSet::Difference, id);
                    left.insert(id);
                }
                operand = combine(FeatureSet::Difference, universe, left);
                set.combineSet(op, other);
                what = L"complement";
                break;
            }
            case 3: {
                // Kinds run from 0 to 5, so k = 0 selects nothing and k = 5 leaves out only the
                // highest kind.
                const int64_t k = rng() % 6;
                fdo::Expression filter;
                ASSERT_TRUE(filter.FromString(L"\"" + kindColumn[cls] + L"\" < " + std::to_wstring(k)));
                operand = where(cls, [k](const Feature& f) { return f.kind < k; });
                set.combineFilter(op, &filter);
                what = L"filter";
                break;
            }
            case 4: {
                const double x = rng() % 1000, y = rng() % 1000, w = rng() % 400;
                const ymr::BBox2d box = ymr::makeBox2d(x, y, x + w, y + w);
                operand = where(cls, [&](const Feature& f) {
                    // Touching edges count as intersecting, hence the <= comparisons. A row at x =
                    // 10 reaches to 12 and is matched by a box that starts at 12, provided the y
                    // ranges meet as well. A width of 0 makes the box a point.
                    return f.x <= x + w && x <= f.x + 2 && f.y <= y + w && y <= f.y + 2;
                });
                set.combineExtent(op, box, fdo::ExprBuilder::EnvelopeIntersects);
                what = L"extent";
                break;
            }
            case 5: {
                // Another set in the filter form.
                FeatureSet other(db, cls);
                fdo::Expression filter;
                ASSERT_TRUE(filter.FromString(L"ID >= " + std::to_wstring(rows[rng() % rows.size()].id)));
                other.combineFilter(FeatureSet::Replace, &filter);
                // The bound is read back from the parsed filter, so the oracle and the feature set
                // compare with the same number.
                operand = where(cls, [&](const Feature& f) { return f.id >= filter.ConstantAt(0)->AsInt(); });
                set.combineSet(op, other);
                what = L"filter set";
                break;
            }
            case 6:
                // An inversion, like the clear and the fill below, has no operand and updates the
                // oracle itself. The continue skips combine and check; a later step with an
                // operand then works on the result.
                set.invert();
                oracle = combine(FeatureSet::Difference, universe, oracle);
                continue;
            case 7:
                if (rng() % 2) {
                    set.clear();
                    oracle.clear();
                } else {
                    set.addAllFeatures();
                    oracle = universe;
                }
                continue;
            default: {
                // A filter that names a property this class lacks is an empty operand.
                fdo::Expression foreign;
                ASSERT_TRUE(foreign.FromString(L"NoSuchProperty = 1"));
                // The operand stays empty here: Union and Difference must leave the set as it was,
                // while Replace and Intersection must empty it.
                set.combineFilter(op, &foreign);
                what = L"foreign filter";
                break;
            }
            }
            oracle = combine(op, oracle, operand);
            SCOPED_TRACE("sequence " + std::to_string(sequences) + " step " + std::to_string(step) + " op " +
                         std::to_string(op) + " " + kvo::W2U(what));
            check(set, oracle, rng, cls);
        }
    }
    EXPECT_EQ(sequences, 1200);
}

TEST_F(FeatureSetOracle, FormsAndConversions)
{
    const int16_t roads = classes[0];
    const auto& rows = features[roads];
    FeatureSet set(db, roads);
    // An empty set is expressed as a condition that no row meets, so its filter form can be used
    // like any other.
    EXPECT_EQ(kvo::W2U(set.prettyPrint()), "class ID #" + std::to_string(roads) + ": ID IS NULL");
    EXPECT_TRUE(set.queryExtent().isEmpty());

    set.addAllFeatures();
    set.combineFeature(FeatureSet::Difference, rows[4].id);
    EXPECT_FALSE(set.queryContains(rows[4].id));
    EXPECT_TRUE(set.queryContains(rows[5].id));
    EXPECT_NE(set.prettyPrint().find(L" [optimized] ID NOT IN ("), std::wstring::npos);
    EXPECT_EQ(set.queryCount(-1), static_cast<int64_t>(rows.size()) - 1);

    // Intersection with ids turns a complement into a list.
    std::vector<int64_t> some = {rows[3].id, rows[4].id, rows[4].id, rows[9].id};
    kvo::FeedFromContainer<std::vector<int64_t>> feed(some);
    set.combineFeatures(FeatureSet::Intersection, feed);
    EXPECT_EQ(ids(set, -1), (std::vector<int64_t>{rows[3].id, rows[9].id}));
    EXPECT_EQ(set.queryCount(1), 2) << "a list counts its size whatever the budget";

    // A list combined with a filter becomes (id IN (list)) OR (filter).
    fdo::Expression filter;
    // The seeded values stop at 5, so this filter matches no row; what matters here is the text of
    // the combined condition.
    ASSERT_TRUE(filter.FromString(L"Lanes = 99"));
    set.combineFilter(FeatureSet::Union, &filter);
    EXPECT_EQ(kvo::W2U(set.getFilter().ToString()),
              "ID IN (" + std::to_string(rows[3].id) + ", " + std::to_string(rows[9].id) + ") OR Lanes = 99");
    EXPECT_EQ(set.prettyPrint().find(L"[optimized]"), std::wstring::npos);

    // The extent is the box around the members' geometries.
    FeatureSet one(db, roads);
    one.combineFeature(FeatureSet::Union, rows[0].id);
    const ymr::BBox2d extent = one.queryExtent();
    // Coordinates are whole numbers, so they can be compared exactly. The minimum is the row's
    // corner and the maximum lies 2 beyond it.
    EXPECT_EQ(extent.min[0], rows[0].x);
    EXPECT_EQ(extent.max[1], rows[0].y + 2);

    // Invalid operands and operations.
    FeatureSet list(db, roads);
    list.combineFeature(FeatureSet::Union, rows[1].id);
    // A null filter counts as an empty operand, so a union with it changes nothing.
    list.combineFilter(FeatureSet::Union, nullptr);
    EXPECT_EQ(list.queryCount(-1), 1);
    ymr::BBox2d inverted;
    // The minimum x of 5 lies above the maximum of 1, so no geometry can meet this box. The union
    // below must keep the list as it is, and the intersection at the end must empty it.
    inverted.min[0] = 5;
    inverted.max[0] = 1;
    inverted.min[1] = 0;
    inverted.max[1] = 1;
    list.combineExtent(FeatureSet::Union, inverted, fdo::ExprBuilder::EnvelopeIntersects);
    EXPECT_EQ(list.queryCount(-1), 1);
    // 7 lies outside the four operations. It must be logged and leave the set alone, so rows[2]
    // may not appear in it.
    list.combineFeature(static_cast<FeatureSet::OperationType>(7), rows[2].id);
    EXPECT_TRUE(log.contains(40000, "invalid operation used: 7"));
    EXPECT_EQ(ids(list, -1), (std::vector<int64_t>{rows[1].id}));
    list.combineExtent(FeatureSet::Intersection, inverted, fdo::ExprBuilder::EnvelopeIntersects);
    EXPECT_TRUE(list.queryIsEmpty());
}

// A sink that refuses: the refused item is not counted, in the list form and in the filter form.
TEST_F(FeatureSetOracle, RefusedItemsAreNotCounted)
{
    const int16_t roads = classes[0];
    const auto& rows = features[roads];
    FeatureSet list(db, roads);
    std::vector<int64_t> three = {rows[0].id, rows[1].id, rows[2].id};
    kvo::FeedFromContainer<std::vector<int64_t>> feed(three);
    list.combineFeatures(FeatureSet::Union, feed);
    FeatureSet filtered(db, roads);
    filtered.combineSet(FeatureSet::Replace, list);
    fdo::Expression everything;
    ASSERT_TRUE(everything.FromString(L"ID > 0"));
    // Every id is above 0, as SetUp asserts, so this changes the form of the set but not its
    // members. Both sets hold the same three rows.
    filtered.combineFilter(FeatureSet::Intersection, &everything);
    for (const FeatureSet* set : {&list, &filtered}) {
        int seen = 0;
        // The first call returns 1 < 2 and goes on; the second returns 2 < 2 and stops. One item
        // is counted although two were handed over.
        auto refuseSecond = kvo::enumerateWith<int64_t>([&seen](int64_t) { return ++seen < 2; });
        EXPECT_EQ(set->queryFeatureIDs(refuseSecond, -1), 1);
        EXPECT_EQ(seen, 2);
    }
}

// Row queries of the list form: dense lists with holes (read as id ranges, also one ending before
// the table does), sparse lists, ids
// without a row, budgets and a sink that refuses part-way all deliver exactly the members' rows
// in id order, with their values; a refused row is not counted.
TEST_F(FeatureSetOracle, RowQueriesOfIdListsDeliverExactlyTheMembers)
{
    const int16_t cls = classes[0];
    const std::vector<Feature>& rows = features.at(cls);
    std::vector<int64_t> dense, sparse;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Leaves out every seventh row, which gives 1286 of the 1500 ids with a gap of one between
        // the runs.
        if (i % 7 != 3) {
            dense.push_back(rows[i].id);
        }
        // Picks rows 5, 102, 199 and so on up to 1460, which makes 16 ids spread over the table.
        if (i % 97 == 5) {
            sparse.push_back(rows[i].id);
        }
    }
    sparse.push_back(rows.back().id + 1000); // no such row
    // A dense list that ends well before the table's last row: the rows after it stay out.
    std::vector<int64_t> denseHead(dense.begin(), dense.begin() + static_cast<long>(dense.size() / 2));
    // Collects (id, kind) pairs into got; stops after stopAfter rows when that is not negative.
    auto collect = [](std::vector<std::pair<int64_t, int64_t>>& got, const std::wstring& column,
                      int64_t stopAfter) {
        // The inner callback outlives this call, so column and stopAfter are captured by value.
        // The vector is captured by reference and must live as long as the sink does.
        return kvo::enumerateWith<FeatureSet::FeatureRow>(
            [&got, column, stopAfter](FeatureSet::FeatureRow r) {
                got.emplace_back(r.second->ID(), (*r.second)[column].AsInt());
                return stopAfter < 0 || static_cast<int64_t>(got.size()) < stopAfter;
            });
    };
    for (const auto* list : {&dense, &denseHead, &sparse}) {
        FeatureSet set(db, cls);
        kvo::FeedFromContainer<std::vector<int64_t>> feed(*list);
        set.combineFeatures(FeatureSet::Union, feed);
        std::vector<std::pair<int64_t, int64_t>> expected;
        for (const Feature& f : rows) {
            // Starting from the real rows drops the id that has no row. The search needs sorted
            // lists, which is why that id was made larger than the last one and appended at the
            // end.
            if (std::binary_search(list->begin(), list->end(), f.id)) {
                expected.emplace_back(f.id, f.kind);
            }
        }
        // 57 cuts both dense lists short but is more than the 16 rows of the sparse one; 100000
        // exceeds them all, and 0 must deliver nothing.
        for (int64_t max : {int64_t(-1), int64_t(0), int64_t(1), int64_t(57), int64_t(100000)}) {
            SCOPED_TRACE(max);
            std::vector<std::pair<int64_t, int64_t>> got; // id, kind
            auto sink = collect(got, kindColumn.at(cls), -1);
            const int64_t n = set.queryFeatures(sink, max);
            const size_t want = max < 0 ? expected.size() : std::min<size_t>(expected.size(), size_t(max));
            EXPECT_EQ(n, static_cast<int64_t>(want));
            const std::vector<std::pair<int64_t, int64_t>> head(expected.begin(), expected.begin() + want);
            EXPECT_EQ(got, head);
        }
        std::vector<std::pair<int64_t, int64_t>> got;
        // Even the sparse list has more than five rows, so the sink gets to refuse in each of the
        // three cases.
        auto refusing = collect(got, kindColumn.at(cls), 5);
        // The refused fifth row is handed over but not counted.
        EXPECT_EQ(set.queryFeatures(refusing, -1), 4);
        EXPECT_EQ(got.size(), 5u);
    }
}

} // namespace
