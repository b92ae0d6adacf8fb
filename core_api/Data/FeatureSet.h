#pragma once
// A set of features of one class of a model database, held either as a filter over the class's
// table or as an ascending list of feature ids with a complement flag:
//   empty       no filter, no ids, flag clear
//   list        no filter, the ids, flag clear: exactly the ids
//   complement  no filter, flag set: every feature except the ids
//   filter      the filter, no ids, flag clear: every feature the filter selects
// The explicit forms answer membership, counts and ids without the database; anything else is
// turned into a filter and run as a query of the class's table.
//
// Not thread-safe: whoever shares a set serialises access to it. Failures of the database are
// logged by it and read as "no rows".

#include "core_api/CoreApiExport.h"

#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/Row.h"
#include "YMR_Core/BBox.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/GeometryBuffer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fdo {
class TableDef;
} // namespace fdo

namespace kvo {
class ClassTable;
class Database;

namespace api {

class YMR_COREAPI_EXPORT FeatureSet
{
public:
    enum OperationType : int32_t
    {
        Replace = 0,
        Union = 1,
        Difference = 2, // this minus the operand
        Intersection = 3
    };
    // What queryFeatures hands over: the class id and a row valid during the call only.
    using FeatureRow = std::pair<int16_t, const fdo::Row*>;

    // An empty set of the class; the database is not owned and must outlive the set.
    FeatureSet(Database* database, int32_t classId);
    FeatureSet(const FeatureSet& other);
    FeatureSet& operator=(const FeatureSet& other);
    ~FeatureSet();

    int32_t getClassID() const { return m_classId; }
    void clear();
    // Every feature of the class.
    void addAllFeatures();
    // The complement within the class.
    void invert();
    // The set as a filter over the class's table (a copy).
    fdo::Expression getFilter() const;

    // Combine with one id, the enumerated ids (consumed), the features a filter selects (null:
    // no feature; a filter naming properties the class lacks counts as no feature), those in a
    // spatial relation to a box or a geometry (an invalid box or empty geometry: no feature), or
    // another set of the same class (only read). Invalid operations are logged; the members stay.
    void combineFeature(OperationType op, int64_t id);
    void combineFeatures(OperationType op, IEnumeration<int64_t>& ids);
    void combineFilter(OperationType op, const fdo::Expression* filter);
    void combineExtent(OperationType op, const ymr::BBox2d& box, fdo::ExprBuilder::SpatialOps spatialOp);
    void combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                              fdo::ExprBuilder::SpatialOps spatialOp);
    void combineSet(OperationType op, const FeatureSet& other);

    bool queryIsEmpty() const;
    bool queryContains(int64_t id) const;
    // True when the id is the one and only member.
    bool queryContainsOnly(int64_t id) const;
    // The number of members. max (negative: no limit) bounds the rows a query counts; a list
    // answers its size whatever max is.
    int64_t queryCount(int64_t max) const;
    // Pushes member ids in ascending order until max are accepted or the sink refuses one;
    // returns how many the sink accepted (a refused id is not counted).
    int64_t queryFeatureIDs(IEnumerate<int64_t>& sink, int64_t max) const;
    // Pushes the members' rows in ascending id order, as queryFeatureIDs pushes ids; returns how
    // many rows the sink accepted. Rows are read one by one, never all at once.
    int64_t queryFeatures(IEnumerate<FeatureRow>& sink, int64_t max) const;
    // The same; refused tells whether the sink refused a row (so a caller over several sets
    // stops without wrapping the sink).
    int64_t queryFeatures(IEnumerate<FeatureRow>& sink, int64_t max, bool& refused) const;
    // The 2D box around the members' geometries; the empty box when there is none.
    ymr::BBox2d queryExtent() const;
    // Nothing to refresh: the set holds no rows.
    void queryRefresh() {}

    // One line for logs: "class ID #<id>: " [" [optimized] "] and the filter's text.
    std::wstring prettyPrint() const;

private:
    bool isEmpty() const { return m_filter.NumOps() == 0 && m_ids.empty() && !m_complement; }
    bool isExplicit() const { return m_filter.NumOps() == 0 && (!m_ids.empty() || m_complement); }
    fdo::Expression convertExplicitFeatureIDsToFilter() const;
    void makeEmpty();
    const fdo::TableDef* tableDef() const;
    ClassTable table() const;
    std::wstring idColumnName() const;
    // queryFeatures; with idsOnly the rows hold the identity alone (for callers that read no more).
    // refused (when given) tells whether the sink refused a row.
    int64_t queryMembers(IEnumerate<FeatureRow>& sink, int64_t max, bool idsOnly,
                         bool* refused = nullptr) const;
    // Runs one row query with the filter; pushes until max rows are accepted or the sink refuses.
    // With only set, rows whose id is not in the ascending ids [only, onlyEnd) are passed over.
    int64_t queryRows(const fdo::Expression& filter, IEnumerate<FeatureRow>& sink, int64_t max,
                      int64_t accepted, bool idsOnly, const int64_t* only = nullptr,
                      const int64_t* onlyEnd = nullptr) const;

    Database* m_database;
    int32_t m_classId;
    fdo::Expression m_filter;
    std::vector<int64_t> m_ids; // ascending, unique
    bool m_complement = false;
};

} // namespace api
} // namespace kvo
