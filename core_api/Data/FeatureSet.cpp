/*
 * Keeps a set of features of one class in one of two forms: an ascending list of distinct ids,
 * which a complement flag can turn into "all but these", or a filter expression. Combining with
 * ids keeps a list a list, while combining with a filter turns the list into a filter first, and
 * the set then stays a filter until it is emptied or replaced. Queries answer from a plain list
 * where they can; otherwise they open the class table and feed rows to a sink, through
 * queryMembers and queryRows. A negative limit means no limit.
 */
#include "core_api/Data/FeatureSet.h"

#include "FdoBridge/Database.h"
#include "FdoBridge/FdoFilters.h"
#include "FdoBridge/FilterChecker.h"
#include "FdoBridge/Table.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Database.h"
#include "core_api/LogSources.h"

#include <algorithm>
#include <iterator>

namespace kvo {
namespace api {

namespace {

// A list is queried in slices of this many ids, so that one query never carries a huge list
// and rows still arrive in ascending id order.
constexpr size_t kQuerySlice = 20000;

// True when the ascending ids from lo to hi (count of them) fill at least half of their range:
// reading the whole range then costs at most twice the rows asked for.
bool isDense(int64_t lo, int64_t hi, size_t count)
{
    // The unsigned difference stays defined for ids at the far ends of the range, where a signed
    // one could overflow; halving the span instead of doubling the count avoids another overflow.
    // Ids 10, 12, 14 have span 4, and 2 < 3 makes them dense; ids 1 and 100 have span 99, and 49 <
    // 2 fails.
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    return span / 2 < count;
}

bool validOp(int op)
{
    // Takes the enumerators from Replace to Intersection as one range without gaps, so a new
    // operation has to be placed between them.
    return op >= FeatureSet::Replace && op <= FeatureSet::Intersection;
}

std::vector<int64_t> gather(IEnumeration<int64_t>& ids)
{
    std::vector<int64_t> out;
    int64_t id = 0;
    while (ids.next(id)) {
        out.push_back(id);
    }
    // The set functions, the binary search and the density test all need ascending ids without
    // repeats; 5, 3, 5 becomes 3, 5. Input that is already in order is spared the sort.
    if (!std::is_sorted(out.begin(), out.end())) {
        std::sort(out.begin(), out.end());
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int64_t> setUnion(const std::vector<int64_t>& a, const std::vector<int64_t>& b)
{
    std::vector<int64_t> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::vector<int64_t> setMinus(const std::vector<int64_t>& a, const std::vector<int64_t>& b)
{
    std::vector<int64_t> out;
    out.reserve(a.size());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::vector<int64_t> setMeet(const std::vector<int64_t>& a, const std::vector<int64_t>& b)
{
    std::vector<int64_t> out;
    out.reserve(std::min(a.size(), b.size()));
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

} // namespace

FeatureSet::FeatureSet(Database* database, int32_t classId) : m_database(database), m_classId(classId) {}

FeatureSet::FeatureSet(const FeatureSet& other) = default;
FeatureSet& FeatureSet::operator=(const FeatureSet& other) = default;
FeatureSet::~FeatureSet() = default;

const fdo::TableDef* FeatureSet::tableDef() const
{
    // The class id is used directly as an index into the schema, so its range is checked before
    // the access. Callers get null and must test it.
    if (!m_database || !m_database->IsOpen() || m_classId < 0 || m_classId >= m_database->Schema().Count()) {
        KVO_LOG_ERROR(logsrc::FeatureSet,
                      L"No class " + std::to_wstring(m_classId) + L" in the model database");
        return nullptr;
    }
    return &m_database->Schema()[m_classId];
}

ClassTable FeatureSet::table() const
{
    // tableDef does the checks and the logging; an empty table tells the caller there is nothing
    // to query.
    if (!tableDef()) {
        return {};
    }
    return m_database->OpenClassTable(static_cast<int16_t>(m_classId));
}

std::wstring FeatureSet::idColumnName() const
{
    const fdo::TableDef* def = tableDef();
    // Empty when the class is unknown or has no id column; queryMembers tests for that before it
    // builds a range filter.
    return def && def->ID() >= 0 ? (*def)[def->ID()].Name() : std::wstring();
}

// All three members are reset together: a leftover filter would win over the list, and a leftover
// flag would turn the empty list into all features.
void FeatureSet::makeEmpty()
{
    m_filter.Reset();
    m_ids.clear();
    m_complement = false;
}

void FeatureSet::clear()
{
    makeEmpty();
}

void FeatureSet::addAllFeatures()
{
    makeEmpty();
    // "All" is the complement of an empty list, so no id has to be read.
    m_complement = true;
}

void FeatureSet::invert()
{
    // A filter is wrapped in Not; a list only has its flag turned, which costs nothing however
    // long it is. Ids 1 and 2 become "all but 1 and 2", and a second call restores them.
    if (m_filter.NumOps() > 0) {
        fdo::ExprBuilder(m_filter).UnaryLogicalOp(fdo::ExprBuilder::Not);
    } else {
        m_complement = !m_complement;
    }
}

fdo::Expression FeatureSet::convertExplicitFeatureIDsToFilter() const
{
    const std::wstring idColumn = idColumnName();
    fdo::Expression filter;
    if (!m_ids.empty()) {
        FeedFromContainer<std::vector<int64_t>> feed(m_ids);
        filter = CreateFdoIdInFilter(idColumn, feed);
    } else {
        fdo::ExprBuilder(filter).Identifier(idColumn).IsNull(); // matches no feature
    }
    // For an empty list this negates "id is null", which holds for each row with an id: that is
    // how the set of all features becomes a filter.
    if (m_complement) {
        fdo::ExprBuilder(filter).UnaryLogicalOp(fdo::ExprBuilder::Not);
    }
    return filter;
}

fdo::Expression FeatureSet::getFilter() const
{
    // A filter with operations takes precedence; the list counts only when there is none.
    return m_filter.NumOps() > 0 ? m_filter : convertExplicitFeatureIDsToFilter();
}

void FeatureSet::combineFilter(OperationType op, const fdo::Expression* filter)
{
    // Worked on as a copy, since an operand that does not fit the class is reset below. From there
    // on a null, an empty and an unsuitable filter are treated alike.
    fdo::Expression operand = filter ? *filter : fdo::Expression();
    if (operand.NumOps() > 0) {
        const fdo::TableDef* def = tableDef();
        if (!def || !FilterChecker::IsFilterApplicable(operand, *def, nullptr)) {
            operand.Reset();
        }
    }
    // An operand without operations stands for no features, not for all. Replace and Intersection
    // therefore empty the set, while Union and Difference leave it as it is at the return below.
    if (op == Replace || (op == Intersection && operand.NumOps() == 0)) {
        makeEmpty();
    }
    if (operand.NumOps() == 0) {
        return;
    }
    // An id list cannot take in a filter, so it is turned into one first. The list and flag are
    // cleared afterwards because the new filter already contains them.
    if (isExplicit()) {
        m_filter = convertExplicitFeatureIDsToFilter();
        m_ids.clear();
        m_complement = false;
    }
    // The builder appends to m_filter in postfix order: the operand goes behind the present
    // expression and the operator follows. Difference negates the operand before the And, giving
    // "present and not operand".
    fdo::ExprBuilder builder(m_filter);
    switch (op) {
    case Replace:
        m_filter = operand;
        break;
    case Union:
        if (m_filter.NumOps() == 0) {
            m_filter = operand;
        } else {
            builder.SubExpression(operand).BooleanOp(fdo::ExprBuilder::Or);
        }
        break;
    case Difference:
        if (m_filter.NumOps() > 0) {
            builder.SubExpression(operand)
                .UnaryLogicalOp(fdo::ExprBuilder::Not)
                .BooleanOp(fdo::ExprBuilder::And);
        }
        break;
    case Intersection:
        if (m_filter.NumOps() > 0) {
            builder.SubExpression(operand).BooleanOp(fdo::ExprBuilder::And);
        }
        break;
    default:
        KVO_LOG_ERROR(logsrc::FeatureSet,
                      L"unknown filter operation used: " + std::to_wstring(static_cast<int>(op)));
        break;
    }
}

void FeatureSet::combineFeatures(OperationType op, IEnumeration<int64_t>& ids)
{
    if (m_filter.NumOps() > 0 || !validOp(op)) {
        if (!validOp(op)) {
            KVO_LOG_ERROR(logsrc::FeatureSet,
                          L"invalid operation used: " + std::to_wstring(static_cast<int>(op)));
        }
        // A set that is already a filter takes the ids as a filter too; the list form would need a
        // query to find its members.
        const fdo::Expression filter = CreateFdoIdInFilter(idColumnName(), ids);
        combineFilter(op, &filter);
        return;
    }
    const std::vector<int64_t> t = gather(ids);
    switch (op) {
    case Replace:
        m_ids = t;
        m_complement = false;
        break;
    case Union:
        // With the complement flag m_ids holds the excluded ids, so each operation turns round.
        // For "all but 1 and 2" and the operand 2, 3: Union leaves 1 excluded, Difference excludes
        // 1, 2, 3, and Intersection gives the plain list 3.
        m_ids = m_complement ? setMinus(m_ids, t) : setUnion(m_ids, t);
        break;
    case Difference:
        m_ids = m_complement ? setUnion(m_ids, t) : setMinus(m_ids, t);
        break;
    default: // Intersection
        m_ids = m_complement ? setMinus(t, m_ids) : setMeet(t, m_ids);
        // Meeting a finite list always gives a finite list, so the flag goes. It must be cleared
        // after the line above, which still reads it.
        m_complement = false;
        break;
    }
}

void FeatureSet::combineFeature(OperationType op, int64_t id)
{
    FeedFromObject<int64_t> feed(id);
    combineFeatures(op, feed);
}

void FeatureSet::combineSet(OperationType op, const FeatureSet& other)
{
    if (!other.isExplicit()) {
        const fdo::Expression filter = other.getFilter();
        combineFilter(op, &filter);
        return;
    }
    FeedFromContainer<std::vector<int64_t>> feed(other.m_ids);
    switch (op) {
    case Replace:
        makeEmpty();
        // The flag is set on the emptied set first. Difference on "all but nothing" then adds the
        // ids to the excluded ones, and Union on a plain empty set adds them as members; both end
        // as the other set's list and flag. The class and database of this set stay unchanged.
        m_complement = other.m_complement;
        combineFeatures(other.m_complement ? Difference : Union, feed);
        break;
    case Union:
    case Difference:
    case Intersection:
        // combineFeatures takes plain member ids, so a complemented set has to go through its
        // filter, and this set becomes a filter as well.
        if (!other.m_complement) {
            combineFeatures(op, feed);
        } else {
            const fdo::Expression filter = other.getFilter();
            combineFilter(op, &filter);
        }
        break;
    default: {
        KVO_LOG_ERROR(logsrc::FeatureSet,
                      L"invalid set operation used: " + std::to_wstring(static_cast<int>(op)));
        const fdo::Expression filter = other.getFilter();
        combineFilter(op, &filter);
        break;
    }
    }
}

void FeatureSet::combineExtent(OperationType op, const ymr::BBox2d& box,
                               fdo::ExprBuilder::SpatialOps spatialOp)
{
    // A box is invalid when its minimum exceeds its maximum on either axis; a box that is a single
    // point or line still counts. An invalid box meets no feature, so Union and Difference change
    // nothing.
    const bool invalid = box.min[0] > box.max[0] || box.min[1] > box.max[1];
    if (op == Replace || (op == Intersection && invalid)) {
        makeEmpty();
    }
    if (invalid) {
        return;
    }
    const fdo::TableDef* def = tableDef();
    // For a class without geometry the filter stays empty, and combineFilter takes that as an
    // operand without features.
    fdo::Expression filter;
    if (def && def->Geom()) {
        filter = CreateFdoSpatialExtentFilter(def->Geom()->Name(), box, spatialOp);
    }
    combineFilter(op, &filter);
}

void FeatureSet::combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                                      fdo::ExprBuilder::SpatialOps spatialOp)
{
    // A geometry without parts is handled like an invalid box in combineExtent.
    const bool empty = geometry.parts().empty();
    if (op == Replace || (op == Intersection && empty)) {
        makeEmpty();
    }
    if (empty) {
        return;
    }
    const fdo::TableDef* def = tableDef();
    fdo::Expression filter;
    if (def && def->Geom()) {
        fdo::ExprBuilder(filter).Identifier(def->Geom()->Name()).SpatialOp(spatialOp, geometry);
    }
    combineFilter(op, &filter);
}

bool FeatureSet::queryIsEmpty() const
{
    if (isEmpty()) {
        return true;
    }
    // A plain list with ids is answered without the database, so the listed ids count as members
    // whether or not their rows exist.
    if (!m_complement && !m_ids.empty()) {
        return false;
    }
    EnumerateCounterImpl<FeatureRow> counter;
    // One accepted row settles the question, so the query stops there.
    return queryMembers(counter, 1, true) == 0;
}

bool FeatureSet::queryContains(int64_t id) const
{
    if (isEmpty()) {
        return false;
    }
    if (isExplicit()) {
        // The comparison turns the search result round for a complement: with 1 and 2 excluded, id
        // 3 is not found, and false != true makes it a member.
        return std::binary_search(m_ids.begin(), m_ids.end(), id) != m_complement;
    }
    const ClassTable t = table();
    if (!t) {
        return false;
    }
    // The condition on the id is added to a copy, so the set's own filter is left alone in this
    // const query.
    fdo::Expression filter = m_filter;
    fdo::ExprBuilder(filter)
        .Identifier(idColumnName())
        .Constant(fdo::Value(id))
        .CmpOp(fdo::ExprBuilder::Equal)
        .BooleanOp(fdo::ExprBuilder::And);
    const int idColumn = t->Def().ID();
    // Only the id is needed to see whether a row exists. The choice is undone right after the
    // cursor opens, so that later reads of the table get their columns.
    t->SelectColumns(&idColumn, 1);
    std::unique_ptr<fdo::Cursor> cursor = t->OpenCursor(&filter);
    t->SelectColumns(nullptr, 0);
    return cursor && cursor->Next() != nullptr;
}

bool FeatureSet::queryContainsOnly(int64_t id) const
{
    if (isEmpty()) {
        return false;
    }
    if (!m_complement && m_filter.NumOps() == 0) {
        return m_ids.size() == 1 && m_ids.front() == id;
    }
    std::vector<int64_t> ids;
    auto collect = enumerateWith<int64_t>([&ids](int64_t found) { ids.push_back(found); });
    // A limit of 2 is enough to tell one member from several. The count is tested first, so
    // front() is reached only when an id was collected.
    return queryFeatureIDs(collect, 2) == 1 && ids.front() == id;
}

int64_t FeatureSet::queryCount(int64_t max) const
{
    if (isEmpty()) {
        return 0;
    }
    if (!m_complement && m_filter.NumOps() == 0) {
        return static_cast<int64_t>(m_ids.size());
    }
    // Without a limit the table counts the rows itself instead of handing them over; a negative
    // result becomes 0. With a limit, rows are walked and counted up to it.
    if (max < 0) {
        const ClassTable t = table();
        if (!t) {
            return 0;
        }
        const fdo::Expression filter = getFilter();
        return std::max<int64_t>(0, t->Count(&filter));
    }
    EnumerateCounterImpl<FeatureRow> counter;
    return queryMembers(counter, max, true);
}

// accepted is the running count over several calls, passed in and returned increased, so max holds
// for the whole query. A refusal comes back as -1 - accepted, which is negative even for 0:
// refused at once gives -1, after five rows -6. When only is given, the ids up to onlyEnd must
// ascend and the class must have an id column.
int64_t FeatureSet::queryRows(const fdo::Expression& filter, IEnumerate<FeatureRow>& sink, int64_t max,
                              int64_t accepted, bool idsOnly, const int64_t* only,
                              const int64_t* onlyEnd) const
{
    const ClassTable t = table();
    if (!t) {
        return accepted;
    }
    const int idColumn = t->Def().ID();
    std::unique_ptr<fdo::Cursor> cursor;
    if (idsOnly && idColumn >= 0) {
        // The cursor keeps the columns it was opened with; the table reads all of them again.
        t->SelectColumns(&idColumn, 1);
        cursor = t->OpenCursor(&filter);
        t->SelectColumns(nullptr, 0);
    } else {
        cursor = t->OpenCursor(&filter);
    }
    // The limit is tested before the next row is fetched, so no row is read beyond it.
    while (cursor && (max < 0 || accepted < max)) {
        const fdo::Row* row = cursor->Next();
        if (!row) {
            break;
        }
        if (only) {
            // Rows come in ascending id order, so the ids are walked alongside them; past the
            // last id no row can match, which ends the walk (the filter has no upper bound).
            const int64_t id = row->Get(idColumn).AsInt();
            while (only != onlyEnd && *only < id) {
                ++only;
            }
            if (only == onlyEnd) {
                break;
            }
            // With ids 3 and 7 the rows 3, 4, 5, 7 may arrive: 3 matches and moves the pointer to
            // 7, rows 4 and 5 are passed over, and 7 matches.
            if (*only != id) {
                continue;
            }
            ++only;
        }
        if (!sink(FeatureRow(static_cast<int16_t>(m_classId), row))) {
            return -1 - accepted; // refused: the caller stops
        }
        ++accepted;
        // Stops right after the last listed id instead of reading one more row to find that out.
        if (only && only == onlyEnd) {
            break;
        }
    }
    return accepted;
}

int64_t FeatureSet::queryFeatures(IEnumerate<FeatureRow>& sink, int64_t max) const
{
    return queryMembers(sink, max, false);
}

int64_t FeatureSet::queryFeatures(IEnumerate<FeatureRow>& sink, int64_t max, bool& refused) const
{
    // Lets the caller tell a sink that stopped the query from one that ran out of rows or reached
    // max, as the count alone looks the same.
    refused = false;
    return queryMembers(sink, max, false, &refused);
}

int64_t FeatureSet::queryMembers(IEnumerate<FeatureRow>& sink, int64_t max, bool idsOnly, bool* refused) const
{
    // queryRows gives -1 - accepted when the sink refused a row.
    const auto counted = [refused](int64_t accepted) {
        // Turns the coded refusal back into a count: -6 becomes 5.
        if (accepted < 0 && refused) {
            *refused = true;
        }
        return accepted < 0 ? -1 - accepted : accepted;
    };
    // This test also guards the list branch below, where front() and back() need at least one id.
    if (isEmpty() || max == 0) {
        return 0;
    }
    int64_t accepted = 0;
    if (isExplicit() && !m_complement) {
        const std::wstring idColumn = idColumnName();
        // A list that is dense as a whole is one range walk: its slices would each prepare a
        // statement and search the index again for the same rows.
        const size_t slice = !idColumn.empty() && isDense(m_ids.front(), m_ids.back(), m_ids.size())
                                 ? m_ids.size()
                                 : kQuerySlice;
        // A sparse list of 45000 ids runs in slices of 20000, 20000 and 5000. The count carries
        // over from slice to slice, and the loop ends once max is reached.
        for (size_t first = 0; first < m_ids.size() && (max < 0 || accepted < max); first += slice) {
            const size_t last = std::min(m_ids.size(), first + slice);
            const int64_t lo = m_ids[first];
            const int64_t hi = m_ids[last - 1];
            fdo::Expression slice;
            // Density is judged again for each slice, so a list with one wide gap can still be
            // read as ranges where its ids lie close together.
            if (!idColumn.empty() && isDense(lo, hi, last - first)) {
                // A range of the identity is a plain index walk, far cheaper than looking each id
                // up; the few rows of the range outside the list are passed over. The walk ends
                // at the list's last id: an upper bound in the filter would cost a comparison in
                // SQLite on every row (a full query measured 5-7 % slower than a bare scan).
                fdo::ExprBuilder(slice)
                    .Identifier(idColumn)
                    .Constant(fdo::Value(lo))
                    .CmpOp(fdo::ExprBuilder::GreaterOrEqual);
                accepted =
                    queryRows(slice, sink, max, accepted, idsOnly, m_ids.data() + first, m_ids.data() + last);
            } else {
                // This filter names the ids exactly, so queryRows needs no list to compare the
                // rows with.
                fdo::ExprBuilder(slice).Identifier(idColumn).InIds(std::vector<int64_t>(
                    m_ids.begin() + static_cast<long>(first), m_ids.begin() + static_cast<long>(last)));
                accepted = queryRows(slice, sink, max, accepted, idsOnly);
            }
            // A refusal has to end the whole query; going on would offer the sink rows of the next
            // slice.
            if (accepted < 0) {
                return counted(accepted);
            }
        }
        return accepted;
    }
    // Filters and complements have no list of members to slice and run as a single query.
    return counted(queryRows(getFilter(), sink, max, 0, idsOnly));
}

int64_t FeatureSet::queryFeatureIDs(IEnumerate<int64_t>& sink, int64_t max) const
{
    if (isEmpty() || max == 0) {
        return 0;
    }
    if (!m_complement && m_filter.NumOps() == 0) {
        int64_t accepted = 0;
        for (int64_t id : m_ids) {
            // The limit is tested before the sink is called, so the sink never sees an id beyond
            // it, and a refused id is not counted.
            if ((max >= 0 && accepted >= max) || !sink(id)) {
                break;
            }
            ++accepted;
        }
        return accepted;
    }
    const fdo::TableDef* def = tableDef();
    const int idColumn = def ? def->ID() : -1;
    auto ids = enumerateWith<FeatureRow>([&sink, idColumn](FeatureRow row) {
        // A class without an id column reports 0 for each row, so the count still holds.
        return sink(idColumn < 0 ? 0 : row.second->Get(idColumn).AsInt());
    });
    return queryMembers(ids, max, true);
}

ymr::BBox2d FeatureSet::queryExtent() const
{
    ymr::BBox2d box;
    if (isEmpty()) {
        return box;
    }
    auto widen = enumerateWith<FeatureRow>([&box](FeatureRow row) { box.add(row.second->GeomBBOX()); });
    const ClassTable t = table();
    const int geom = t ? t->Def().IndexOfGeom() : -1;
    // A class without geometry, or one that cannot be opened, gives the same default box as an
    // empty set.
    if (geom < 0) {
        return box;
    }
    // Only the geometry is needed of each row.
    t->SelectColumns(&geom, 1);
    queryFeatures(widen, -1);
    t->SelectColumns(nullptr, 0);
    return box;
}

std::wstring FeatureSet::prettyPrint() const
{
    // A list is printed as the filter it would become, with the mark showing that it is still held
    // as ids.
    return L"class ID #" + std::to_wstring(m_classId) + L": " + (isExplicit() ? L" [optimized] " : L"") +
           getFilter().ToString();
}

} // namespace api
} // namespace kvo
