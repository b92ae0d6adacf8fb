#pragma once
// The selection of one model database: one feature set per selectable class in use. Every
// combine of a feature set exists here for one class or fanned out over the selectable classes;
// every query for one class or summed over the classes in use (a negative class id: all).
//
// The host derives from it to hear of changes: each change is bracketed by
// signalSelectionWillChange and signalSelectionHasChanged; changes of the selectable classes end
// with signalSelectableClassIDsHaveChanged. The hooks run with the set's recursive lock held, so
// an override may call back into the set on the same thread. Feature sets handed out by
// getFeatureSet are shared and, once handed out, not guarded by the lock.

#include "YMR_Core/RecursiveMutex.h"
#include "core_api/CoreApiExport.h"
#include "core_api/Data/ClassFeatureID.h"
#include "core_api/Data/FeatureSet.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace kvo {
class Database;

namespace api {

class YMR_COREAPI_EXPORT SelectionSet
{
public:
    using OperationType = FeatureSet::OperationType;

    // Selectable are the classes whose kind code is 104 or above 200. The database is not owned.
    explicit SelectionSet(Database* database);
    virtual ~SelectionSet();
    SelectionSet(const SelectionSet&) = delete;
    SelectionSet& operator=(const SelectionSet&) = delete;

    virtual Database* getDatabase() const;
    // The class's feature set; empty when the class has none.
    virtual std::shared_ptr<const FeatureSet> getFeatureSet(int16_t classId) const;
    // As above; with create, a selectable class without one gets a new empty feature set.
    virtual std::shared_ptr<FeatureSet> getFeatureSet(int16_t classId, bool create);
    virtual void getUsedClassIDs(IEnumerate<int16_t>& sink) const;
    virtual void getSelectableClassIDs(IEnumerate<int16_t>& sink) const;
    virtual bool isSelectableClassID(int16_t classId) const;
    virtual void setSelectableClassIDs(IEnumeration<int16_t>& ids);
    virtual void setSelectableClassID(int16_t classId, bool selectable);

    virtual void clear(int16_t classId);
    virtual void addAllFeatures(int16_t classId);
    virtual void combineFeature(OperationType op, int16_t classId, int64_t featureId);
    virtual void combineFeatures(OperationType op, IEnumeration<ClassFeatureID>& items);
    virtual void combineFeatures(OperationType op, int16_t classId, IEnumeration<int64_t>& ids);
    virtual void combineFilter(OperationType op, const fdo::Expression* filter, int16_t classId);
    virtual void combineExtent(OperationType op, const ymr::BBox2d& box,
                               fdo::ExprBuilder::SpatialOps spatialOp);
    virtual void combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                                      fdo::ExprBuilder::SpatialOps spatialOp);
    // The other selection is only read (under this set's lock only).
    virtual void combineSet(OperationType op, const SelectionSet& other);
    virtual void toggleFeature(int16_t classId, int64_t featureId);
    virtual void invert(int16_t classId);

    // The class's filter; for a class without a feature set, the filter of an empty set.
    virtual fdo::Expression getFilter(int16_t classId) const;
    virtual bool queryIsEmpty(int16_t classId) const;
    virtual bool queryContains(int16_t classId, int64_t featureId) const;
    virtual bool queryContainsOnly(int16_t classId, int64_t featureId) const;
    // Sums over the matching classes; max (negative: none) is the budget the classes share.
    // Returns how many were delivered (counts may pass max: a list counts its whole size).
    virtual int64_t queryCount(int16_t classId, int64_t max) const;
    virtual int64_t queryClassFeatureIDs(IEnumerate<ClassFeatureID>& sink, int16_t classId,
                                         int64_t max) const;
    virtual int64_t queryFeatures(IEnumerate<FeatureSet::FeatureRow>& sink, int16_t classId,
                                  int64_t max) const;
    virtual ymr::BBox2d queryExtent(int16_t classId) const;
    virtual void queryNonEmptyClassIDs(IEnumerate<int16_t>& sink) const;
    virtual void queryRefresh(int16_t classId);

    // "Selection set:\n" and a tab-indented line per class in use. Takes no lock.
    std::wstring prettyPrint() const;

protected:
    // Notification hooks for the host; they do nothing here.
    virtual void signalSelectionWillChange() {}
    virtual void signalSelectionHasChanged() {}
    virtual void signalSelectableClassIDsHaveChanged() {}

private:
    // Removes the class's entry between the two hooks; nothing when it has none.
    void removeEntry(int16_t classId);
    // Runs combine on the set of every selectable class that classId matches (negative: all),
    // between the two change hooks; Replace clears everything first and then unites.
    void fanOut(OperationType op, int16_t classId,
                const std::function<void(FeatureSet&, OperationType)>& combine);
    // Fans a per-class summing query out over the matching classes with a shared budget.
    template <typename Ask> int64_t sum(int16_t classId, int64_t max, Ask ask) const;

    Database* m_database;
    std::set<int16_t> m_selectable;
    std::map<int16_t, std::shared_ptr<FeatureSet>> m_sets;
    mutable kvo::RecursiveMutex m_mutex;
};

} // namespace api
} // namespace kvo
