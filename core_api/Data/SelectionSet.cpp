/*
 * Keeps a map from class id to a shared feature set and applies set operations and queries to one
 * class or across several. A change takes the recursive lock, calls the will-change hook, alters
 * the map or its sets, then calls the has-changed hook; as the methods build on one another, one
 * operation can raise several such pairs. Entries are made on demand and only for selectable
 * classes. An entry may hold an empty set, so its presence does not mean that something is
 * selected. Counts and row queries share one loop that hands each class what is left of a common
 * limit.
 */
#include "core_api/Data/SelectionSet.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Database.h"
#include "core_api/LogSources.h"

#include <boost/thread/lock_guard.hpp>

#include <limits>
#include <vector>

namespace kvo {
namespace api {

namespace {

using Lock = boost::lock_guard<kvo::RecursiveMutex>;

// A negative asked id is a wildcard: (-1, 7) and (7, 7) match, (7, 8) does not.
bool matches(int16_t asked, int16_t classId)
{
    return asked < 0 || asked == classId;
}

} // namespace

// A class's id is its index in the schema. With a null or closed database nothing is selectable
// until one of the setters adds ids.
SelectionSet::SelectionSet(Database* database) : m_database(database)
{
    if (m_database && m_database->IsOpen()) {
        const fdo::DatabaseDef& schema = m_database->Schema();
        for (int i = 0; i < schema.Count(); ++i) {
            const int kind = schema[i].ClassType();
            if (kind > 200 || kind == 104) {
                m_selectable.insert(static_cast<int16_t>(i));
            }
        }
    }
}

SelectionSet::~SelectionSet() = default;

Database* SelectionSet::getDatabase() const
{
    return m_database;
}

// The pointer shares ownership, so a feature set a caller keeps outlives the removal of its entry;
// changes made through it then no longer reach the selection.
std::shared_ptr<const FeatureSet> SelectionSet::getFeatureSet(int16_t classId) const
{
    Lock lock(m_mutex);
    const auto it = m_sets.find(classId);
    return it == m_sets.end() ? nullptr : it->second;
}

std::shared_ptr<FeatureSet> SelectionSet::getFeatureSet(int16_t classId, bool create)
{
    Lock lock(m_mutex);
    const auto it = m_sets.find(classId);
    if (it != m_sets.end()) {
        return it->second;
    }
    // Existing entries were returned above, so this test guards creation alone. No hook is raised
    // for a new entry, since an empty set adds no members.
    if (!create || !isSelectableClassID(classId)) {
        return nullptr;
    }
    auto set = std::make_shared<FeatureSet>(m_database, classId);
    m_sets[classId] = set;
    return set;
}

// Reports classes in ascending id order, those with an empty set included. The sink runs inside
// the loop over the map, and the recursive lock does not stop it from calling back, so it must not
// add or remove entries.
void SelectionSet::getUsedClassIDs(IEnumerate<int16_t>& sink) const
{
    Lock lock(m_mutex);
    for (const auto& entry : m_sets) {
        if (!sink(entry.first)) {
            return;
        }
    }
}

void SelectionSet::getSelectableClassIDs(IEnumerate<int16_t>& sink) const
{
    Lock lock(m_mutex);
    for (int16_t id : m_selectable) {
        if (!sink(id)) {
            return;
        }
    }
}

bool SelectionSet::isSelectableClassID(int16_t classId) const
{
    Lock lock(m_mutex);
    return m_selectable.count(classId) > 0;
}

// Takes no lock itself; the callers already hold it.
void SelectionSet::removeEntry(int16_t classId)
{
    if (m_sets.count(classId) == 0) {
        return;
    }
    signalSelectionWillChange();
    m_sets.erase(classId);
    signalSelectionHasChanged();
}

void SelectionSet::setSelectableClassIDs(IEnumeration<int16_t>& ids)
{
    Lock lock(m_mutex);
    m_selectable.clear();
    int16_t id = 0;
    while (ids.next(id)) {
        m_selectable.insert(id);
    }
    // The ids are gathered first because removeEntry erases from m_sets, which would invalidate
    // the iterator of a loop over it. With entries 3, 5 and 8 and only 5 selectable, gone becomes
    // 3 and 8, and each removal raises its own pair of hooks.
    std::vector<int16_t> gone;
    for (const auto& entry : m_sets) {
        if (m_selectable.count(entry.first) == 0) {
            gone.push_back(entry.first);
        }
    }
    for (int16_t cls : gone) {
        removeEntry(cls);
    }
    signalSelectableClassIDsHaveChanged();
}

void SelectionSet::setSelectableClassID(int16_t classId, bool selectable)
{
    Lock lock(m_mutex);
    if (selectable) {
        m_selectable.insert(classId);
    } else {
        // The class stops being selectable before its entry goes, so an override called by the
        // change hooks cannot bring the set back through getFeatureSet.
        m_selectable.erase(classId);
        removeEntry(classId);
    }
    signalSelectableClassIDsHaveChanged();
}

// A negative id empties the whole map under a single pair of hooks; when there is nothing to
// remove, no hook is raised.
void SelectionSet::clear(int16_t classId)
{
    Lock lock(m_mutex);
    if (classId >= 0) {
        removeEntry(classId);
    } else if (!m_sets.empty()) {
        signalSelectionWillChange();
        m_sets.clear();
        signalSelectionHasChanged();
    }
}

void SelectionSet::addAllFeatures(int16_t classId)
{
    Lock lock(m_mutex);
    // This test also ensures that getFeatureSet below returns a set and not null.
    if (!isSelectableClassID(classId)) {
        return;
    }
    signalSelectionWillChange();
    getFeatureSet(classId, true)->addAllFeatures();
    signalSelectionHasChanged();
}

void SelectionSet::combineFeatures(OperationType op, int16_t classId, IEnumeration<int64_t>& ids)
{
    Lock lock(m_mutex);
    bool create = false;
    // Replace empties the selection of every class, and does so before the selectability test, so
    // replacing with an unselectable class leaves nothing selected. What remains is a union into a
    // fresh set. Difference and Intersection work only on a set that already exists and leave the
    // other classes alone.
    if (op == FeatureSet::Replace || op == FeatureSet::Union) {
        if (op == FeatureSet::Replace) {
            clear(-1);
        }
        if (!isSelectableClassID(classId)) {
            return;
        }
        op = FeatureSet::Union;
        create = true;
    }
    const std::shared_ptr<FeatureSet> set = getFeatureSet(classId, create);
    if (set) {
        signalSelectionWillChange();
        set->combineFeatures(op, ids);
        signalSelectionHasChanged();
    }
}

// Wraps the id as a one-element enumeration, so the rules of the per-class combine apply: Replace
// leaves at most this feature selected, while Intersection narrows this class only.
void SelectionSet::combineFeature(OperationType op, int16_t classId, int64_t featureId)
{
    FeedFromObject<int64_t> feed(featureId);
    combineFeatures(op, classId, feed);
}

void SelectionSet::combineFeatures(OperationType op, IEnumeration<ClassFeatureID>& items)
{
    Lock lock(m_mutex);
    // Clearing once and going on as Union is needed because the per-class call clears everything
    // on Replace, so each class would wipe out the one before it.
    if (op == FeatureSet::Replace) {
        clear(-1);
        op = FeatureSet::Union;
    }
    // Items are grouped so that each class is combined once: (3, 10), (5, 7), (3, 11) become 3
    // with 10 and 11, and 5 with 7. Intersecting item by item would leave class 3 empty.
    std::map<int16_t, std::vector<int64_t>> byClass;
    ClassFeatureID item;
    while (items.next(item)) {
        byClass[item.classId].push_back(item.featureId);
    }
    for (const auto& entry : byClass) {
        FeedFromContainer<std::vector<int64_t>> feed(entry.second);
        combineFeatures(op, entry.first, feed);
    }
    // A class that no item mentions has nothing in common with the items, so its entry goes; an
    // empty enumeration thus removes every entry.
    if (op == FeatureSet::Intersection) {
        std::vector<int16_t> unmentioned;
        for (const auto& entry : m_sets) {
            if (byClass.count(entry.first) == 0) {
                unmentioned.push_back(entry.first);
            }
        }
        for (int16_t cls : unmentioned) {
            removeEntry(cls);
        }
    }
}

void SelectionSet::fanOut(OperationType op, int16_t classId,
                          const std::function<void(FeatureSet&, OperationType)>& combine)
{
    Lock lock(m_mutex);
    // Replace clears all classes, even when classId names just one. On a non-empty selection this
    // raises a pair of hooks of its own before the pair below.
    if (op == FeatureSet::Replace) {
        clear(-1);
        op = FeatureSet::Union;
    }
    signalSelectionWillChange();
    for (int16_t cls : m_selectable) {
        if (matches(classId, cls)) {
            // Only a union can add members, so only a union makes a class's set.
            const std::shared_ptr<FeatureSet> set = getFeatureSet(cls, op == FeatureSet::Union);
            if (set) {
                combine(*set, op);
            }
        }
    }
    signalSelectionHasChanged();
}

// The same filter may reach several classes. One that lacks a property named in it treats it as
// selecting nothing, so a union leaves that class unchanged and an intersection empties it.
void SelectionSet::combineFilter(OperationType op, const fdo::Expression* filter, int16_t classId)
{
    fanOut(op, classId, [&](FeatureSet& set, OperationType o) { set.combineFilter(o, filter); });
}

void SelectionSet::combineExtent(OperationType op, const ymr::BBox2d& box,
                                 fdo::ExprBuilder::SpatialOps spatialOp)
{
    fanOut(op, -1, [&](FeatureSet& set, OperationType o) { set.combineExtent(o, box, spatialOp); });
}

void SelectionSet::combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                                        fdo::ExprBuilder::SpatialOps spatialOp)
{
    fanOut(op, -1,
           [&](FeatureSet& set, OperationType o) { set.combineSpatialFilter(o, geometry, spatialOp); });
}

void SelectionSet::combineSet(OperationType op, const SelectionSet& other)
{
    Lock lock(m_mutex);
    signalSelectionWillChange();
    switch (op) {
    case FeatureSet::Replace:
        // The other's classes are then added as by Union, with Replace per class.
        m_sets.clear();
        [[fallthrough]];
    case FeatureSet::Union:
        for (const auto& entry : other.m_sets) {
            // Classes of the other selection that are not selectable here are skipped. After the
            // fall-through from Replace, op is still Replace, which on a freshly made set gives
            // the other's members.
            if (isSelectableClassID(entry.first)) {
                getFeatureSet(entry.first, true)->combineSet(op, *entry.second);
            }
        }
        break;
    // A class without an entry here has no members to lose, so none is created.
    case FeatureSet::Difference:
        for (const auto& entry : other.m_sets) {
            const auto it = m_sets.find(entry.first);
            if (it != m_sets.end()) {
                it->second->combineSet(FeatureSet::Difference, *entry.second);
            }
        }
        break;
    case FeatureSet::Intersection:
        // A class the other selection lacks shares nothing with it and is erased. erase returns
        // the next iterator, so only the other branch advances.
        for (auto it = m_sets.begin(); it != m_sets.end();) {
            const auto theirs = other.m_sets.find(it->first);
            if (theirs == other.m_sets.end()) {
                it = m_sets.erase(it);
            } else {
                it->second->combineSet(FeatureSet::Intersection, *theirs->second);
                ++it;
            }
        }
        break;
    default:
        KVO_LOG_ERROR(logsrc::SelectionSet,
                      L"invalid set operation used: " + std::to_wstring(static_cast<int>(op)));
        break;
    }
    signalSelectionHasChanged();
}

void SelectionSet::toggleFeature(int16_t classId, int64_t featureId)
{
    Lock lock(m_mutex);
    if (!isSelectableClassID(classId)) {
        return;
    }
    // The membership test and the change run under one hold of the lock, so no other thread using
    // this class can alter the answer in between.
    combineFeature(queryContains(classId, featureId) ? FeatureSet::Difference : FeatureSet::Union, classId,
                   featureId);
}

// A class without an entry counts as empty, so one is created and ends up holding every feature.
// With 3 and 5 selectable and only feature 10 of class 3 selected, invert(-1) leaves all of class
// 3 but 10, and all of class 5.
void SelectionSet::invert(int16_t classId)
{
    Lock lock(m_mutex);
    signalSelectionWillChange();
    for (int16_t cls : m_selectable) {
        if (matches(classId, cls)) {
            getFeatureSet(cls, true)->invert();
        }
    }
    signalSelectionHasChanged();
}

// FeatureSet::queryRefresh does nothing, so the effect is the pair of hooks, raised even when no
// class matches.
void SelectionSet::queryRefresh(int16_t classId)
{
    Lock lock(m_mutex);
    signalSelectionWillChange();
    for (const auto& entry : m_sets) {
        if (matches(classId, entry.first)) {
            entry.second->queryRefresh();
        }
    }
    signalSelectionHasChanged();
}

fdo::Expression SelectionSet::getFilter(int16_t classId) const
{
    Lock lock(m_mutex);
    const auto it = m_sets.find(classId);
    // The stand-alone empty set is temporary and is not stored, so asking for a filter never adds
    // an entry.
    return it != m_sets.end() ? it->second->getFilter() : FeatureSet(m_database, classId).getFilter();
}

bool SelectionSet::queryIsEmpty(int16_t classId) const
{
    Lock lock(m_mutex);
    for (const auto& entry : m_sets) {
        if (matches(classId, entry.first) && !entry.second->queryIsEmpty()) {
            return false;
        }
    }
    return true;
}

bool SelectionSet::queryContains(int16_t classId, int64_t featureId) const
{
    Lock lock(m_mutex);
    const auto it = m_sets.find(classId);
    return it != m_sets.end() && it->second->queryContains(featureId);
}

bool SelectionSet::queryContainsOnly(int16_t classId, int64_t featureId) const
{
    Lock lock(m_mutex);
    // Without this test, a class that has no entry would pass whenever all the other sets are
    // empty, since the loop would never ask about the feature.
    if (m_sets.count(classId) == 0) {
        return false;
    }
    for (const auto& entry : m_sets) {
        const bool ok = entry.first == classId ? entry.second->queryContainsOnly(featureId)
                                               : entry.second->queryIsEmpty();
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Asks the matching classes in ascending id order, each with the budget still left: with max 10
// and 4 from the first class, the second is asked for 6. A list may count past its budget, which
// ends the loop. The refused flag is needed because a total below max does not tell a sink that
// stopped from a class that ran out.
template <typename Ask> int64_t SelectionSet::sum(int16_t classId, int64_t max, Ask ask) const
{
    Lock lock(m_mutex);
    // Turning "no limit" into the largest value lets the subtraction and the comparison below
    // serve both cases.
    if (max < 0) {
        max = std::numeric_limits<int64_t>::max();
    }
    int64_t total = 0;
    for (const auto& entry : m_sets) {
        if (total >= max) {
            break;
        }
        if (matches(classId, entry.first)) {
            bool refused = false;
            total += ask(entry.first, *entry.second, max - total, refused);
            if (refused) {
                break;
            }
        }
    }
    return total;
}

int64_t SelectionSet::queryCount(int16_t classId, int64_t max) const
{
    return sum(classId, max,
               [](int16_t, const FeatureSet& set, int64_t budget, bool&) { return set.queryCount(budget); });
}

int64_t SelectionSet::queryClassFeatureIDs(IEnumerate<ClassFeatureID>& sink, int16_t classId,
                                           int64_t max) const
{
    return sum(classId, max, [&sink](int16_t cls, const FeatureSet& set, int64_t budget, bool& refused) {
        // Pairs each id with its class for the caller's sink and records a refusal, which the
        // returned count alone would not show.
        auto ids = enumerateWith<int64_t>([&sink, &refused, cls](int64_t id) {
            refused = !sink(ClassFeatureID(cls, id));
            return !refused;
        });
        return set.queryFeatureIDs(ids, budget);
    });
}

int64_t SelectionSet::queryFeatures(IEnumerate<FeatureSet::FeatureRow>& sink, int16_t classId,
                                    int64_t max) const
{
    // The caller's sink goes to each set as it is: a wrapper would cost a call per row.
    return sum(classId, max, [&sink](int16_t, const FeatureSet& set, int64_t budget, bool& refused) {
        return set.queryFeatures(sink, budget, refused);
    });
}

ymr::BBox2d SelectionSet::queryExtent(int16_t classId) const
{
    Lock lock(m_mutex);
    ymr::BBox2d box;
    for (const auto& entry : m_sets) {
        if (matches(classId, entry.first)) {
            box.add(entry.second->queryExtent());
        }
    }
    return box;
}

void SelectionSet::queryNonEmptyClassIDs(IEnumerate<int16_t>& sink) const
{
    Lock lock(m_mutex);
    for (const auto& entry : m_sets) {
        // The order of the two tests matters: the sink is not called for an empty set, and only
        // its refusal ends the loop.
        if (!entry.second->queryIsEmpty() && !sink(entry.first)) {
            return;
        }
    }
}

// As no lock is taken, the caller must see to it that no other thread changes the selection
// meanwhile.
std::wstring SelectionSet::prettyPrint() const
{
    std::wstring out = L"Selection set:\n";
    for (const auto& entry : m_sets) {
        out += L"\t" + entry.second->prettyPrint() + L"\n";
    }
    return out;
}

} // namespace api
} // namespace kvo
