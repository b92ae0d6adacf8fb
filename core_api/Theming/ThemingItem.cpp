/*
 * Sorts the values of one property of a feature class into buckets and colours single features
 * from the result. configure turns the class and property names into indexes, which the later
 * table and cache calls take. update queries the class table, collects the ids of a subset's
 * features and feeds the distribution method that fits the distribution type. getColor runs no
 * table query of its own: it joins the collected ids, the shared value cache and the buckets, so
 * update must have run before it.
 */
#include "core_api/Theming/ThemingItem.h"

#include "FdoBridge/DatabaseDef.h"
#include "FdoBridge/ExprBuilder.h"
#include "FdoBridge/Table.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/Database.h"
#include "core_api/LogSources.h"

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {

// The rows of a cursor as property values.
class CursorValues : public IEnumeration<fdo::Value>
{
public:
    // Borrows the cursor and the progress, so both must outlive this object. A null cursor is
    // accepted and acts like one without rows.
    CursorValues(fdo::Cursor* cursor, int column, Progress& progress)
        : m_cursor(cursor), m_column(column), m_progress(progress)
    {
    }
    bool next(fdo::Value& out) override
    {
        const fdo::Row* row = m_cursor ? m_cursor->Next() : nullptr;
        if (!row) {
            return false;
        }
        m_progress.updateValue(static_cast<int>(m_row++));
        out = row->Get(m_column);
        return true;
    }

private:
    fdo::Cursor* m_cursor;
    int m_column;
    Progress& m_progress;
    int64_t m_row = 0;
};

} // namespace

ThemingItem::ThemingItem(Database* database, const std::shared_ptr<ThemingCache>& cache)
    : m_database(database), m_cache(cache)
{
    if (database && !database->GetCoordinateSystem()) {
        KVO_LOG_WARN(api::logsrc::ThemingItem, L"Database CRS is empty");
    }
}

ThemingItem::~ThemingItem() = default;

bool ThemingItem::configure(const ThemingConfig& config)
{
    // All checks come before the first assignment, so a refused configuration cannot leave the
    // theme half changed.
    if (!m_database || !m_database->IsOpen()) {
        return false;
    }
    const int classIndex = m_database->Schema().IndexOf(config.ClassName);
    if (classIndex < 0) {
        KVO_LOG_WARN(api::logsrc::ThemingItem,
                     L"Configure theming has failed, invalid class name '" + config.ClassName + L"'");
        return false;
    }
    const fdo::TableDef& def = m_database->Schema()[classIndex];
    const int column = def.IndexOf(config.PropertyName);
    if (column < 0) {
        KVO_LOG_WARN(api::logsrc::ThemingItem,
                     L"Configure theming has failed, invalid property name '" + config.PropertyName + L"'");
        return false;
    }
    ATheme::configure(config);
    // Forgets a reduction made for the previous configuration. Otherwise validateBucketNumber
    // could bring back the old requested count over the one just configured.
    m_bucketCountReduced = false;
    m_className = config.ClassName;
    m_propertyName = config.PropertyName;
    m_subsetPath = config.SubsetPath;
    m_subsetName = config.SubsetName;
    m_subsetExpression = config.SubsetFdoExpr;
    m_classId = static_cast<int16_t>(classIndex);
    m_propertyColumn = column;
    m_dataType = def[column].Type();
    m_idColumn = def.ID();
    // Has to come last: it counts distinct values with the class, column and subset fields set
    // above.
    validateBucketNumber();
    return true;
}

void ThemingItem::getConfig(ThemingConfig& config) const
{
    config.ClassName = m_className;
    config.PropertyName = m_propertyName;
    config.SubsetPath = m_subsetPath;
    config.SubsetName = m_subsetName;
    config.SubsetFdoExpr = m_subsetExpression;
    ATheme::getConfig(config);
}

bool ThemingItem::validateCurrentConfig() const
{
    return !m_className.empty() && !m_propertyName.empty() && ATheme::validateCurrentConfig();
}

unsigned ThemingItem::getNumDistinctValuesFromDB() const
{
    const ClassTable table = m_database ? m_database->OpenClassTable(m_classId) : ClassTable();
    if (!table) {
        // A table that cannot be opened gives the same 0 as a class without values, so callers
        // cannot tell the two apart.
        return 0;
    }
    fdo::Expression filter;
    if (isSubsetTheme() && !filter.FromString(m_subsetExpression)) {
        KVO_LOG_ERROR(api::logsrc::ThemingItem, L"Failed to parse subset filter " + m_subsetExpression);
        filter = fdo::Expression();
    }
    std::set<fdo::Value> values;
    table->Distinct(m_propertyColumn, &filter, values);
    return static_cast<unsigned>(values.size());
}

void ThemingItem::validateBucketNumber()
{
    const unsigned n = getNumDistinctValuesFromDB();
    // The requested count is saved only on the first reduction, since bucketCount() afterwards
    // returns the lowered one. With 6 buckets asked for and 4 distinct values the count becomes 4;
    // with 5 values later it becomes 5, and with 8 it returns to 6 and the reduction ends.
    if (!m_bucketCountReduced) {
        if (n < bucketCount()) {
            m_requestedBucketCount = bucketCount();
            setBucketCount(n);
            m_bucketCountReduced = true;
        }
    } else if (n < m_requestedBucketCount) {
        setBucketCount(n);
    } else {
        m_bucketCountReduced = false;
        setBucketCount(m_requestedBucketCount);
    }
}

bool ThemingItem::bucketNumInvalid(unsigned& requested)
{
    validateBucketNumber();
    // Meaningful only when the result is true; before any reduction this is 0, and after a
    // restored count it is the value from the earlier reduction.
    requested = m_requestedBucketCount;
    return m_bucketCountReduced;
}

bool ThemingItem::refresh()
{
    if (!outdated()) {
        return false;
    }
    validateBucketNumber();
    if (m_database) {
        // Looked up again by name, so that the cache is loaded for the id the class has now.
        m_classId = m_database->GetClassID(m_className);
    }
    if (m_cache) {
        m_cache->loadValues(m_database, m_classId, {m_propertyColumn}, nullptr, false, 0);
    }
    return ATheme::refresh();
}

bool ThemingItem::update()
{
    const ClassTable table = m_database ? m_database->OpenClassTable(m_classId) : ClassTable();
    if (!table) {
        return false;
    }
    fdo::Expression filter;
    // Cleared for every theme, so that no ids stay behind when a subset has been taken away.
    m_subsetIds.clear();
    if (isSubsetTheme()) {
        if (!filter.FromString(m_subsetExpression)) {
            // A filter that cannot be parsed is replaced by an empty one, which the id query and
            // all statistics below then use alike.
            filter = fdo::Expression();
        }
        table->SelectColumns(&m_idColumn, m_idColumn >= 0 ? 1 : 0);
        if (table->Query(&filter)) {
            while (const fdo::Row* row = table->Next()) {
                m_subsetIds.push_back(m_idColumn >= 0 ? row->Get(m_idColumn).AsInt() : 0);
            }
            table->EndQuery();
        }
        // Drops the id-only column selection before the same table serves the next queries.
        table->SelectColumns(nullptr, 0);
        // getColor looks ids up with a binary search, which needs them in ascending order.
        std::sort(m_subsetIds.begin(), m_subsetIds.end());
    }
    fdo::Value min, max;
    table->MinMax(m_propertyColumn, &filter, min, max);
    // Set ahead of the switch because the equal interval case passes nothing on to its
    // distribution method.
    setMinimumValue(min);
    setMaximumValue(max);

    switch (distributionType()) {
    case DistributionIndividual: {
        std::set<fdo::Value> values;
        table->Distinct(m_propertyColumn, &filter, values);
        return individualDistribution(values);
    }
    case DistributionQuantile: {
        const int64_t count = table->Count(&filter);
        table->SelectColumns(&m_propertyColumn, 1);
        Progress progress(L"Collecting theme values", 0, 2, true);
        std::unique_ptr<fdo::Cursor> cursor = table->OpenCursor(&filter, m_propertyColumn, true);
        CursorValues values(cursor.get(), m_propertyColumn, progress);
        // The rows are streamed through the cursor instead of being gathered first, which is why
        // the count is queried separately. A negative count is taken as 0.
        quantileDistribution(std::max<int64_t>(count, 0), values);
        // The cursor is released before the column selection it was opened with is changed.
        cursor.reset();
        table->SelectColumns(nullptr, 0);
        return true;
    }
    case DistributionEqualInterval:
        return equalDistribution();
    case DistributionLogarithmic: {
        // log10 of the magnitudes at both ends of the negative and of the positive values.
        auto side = [&](int op, double& near, double& far) {
            fdo::Expression sideFilter;
            fdo::ExprBuilder builder(sideFilter);
            // Both comparisons with 0 are strict, so a value of 0 belongs to neither side and
            // log10 gets only magnitudes above 0.
            builder.Identifier(m_propertyName).Constant(fdo::Value(0.0)).CmpOp(op);
            // With an empty filter there is no second operand, so the And must be left out.
            if (filter.NumOps() > 0) {
                builder.SubExpression(filter).BooleanOp(fdo::ExprBuilder::And);
            }
            fdo::Value lo, hi;
            table->MinMax(m_propertyColumn, &sideFilter, lo, hi);
            if (lo.IsNull()) {
                near = far = 0.0;
            } else if (op == fdo::ExprBuilder::Less) {
                // Among negative values the smallest lies farthest from 0, so lo gives the far end
                // here and the near end on the positive side.
                far = std::log10(-lo.AsReal());
                near = std::log10(-hi.AsReal());
            } else {
                near = std::log10(lo.AsReal());
                far = std::log10(hi.AsReal());
            }
        };
        double a, b, c, d;
        // Passing b before a makes a, b, c, d run from the most negative to the largest positive
        // value. Values from -1000 to -10 and from 1 to 100 give 3, 1, 0 and 2.
        side(fdo::ExprBuilder::Less, b, a);
        side(fdo::ExprBuilder::Greater, c, d);
        return logarithmDistribution(a, b, c, d);
    }
    case DistributionStandardDev: {
        double variance = 0, mean = 0;
        if (!table->Statistics(m_propertyColumn, &filter, variance, mean)) {
            return false;
        }
        return standardDevDistribution(variance, mean);
    }
    case DistributionJenks: {
        std::set<fdo::Value> values;
        table->Distinct(m_propertyColumn, &filter, values);
        // Also protects the begin and rbegin accesses below, which need at least one element.
        if (values.empty()) {
            return false;
        }
        setMinimumValue(*values.begin());
        setMaximumValue(*values.rbegin());
        std::vector<double> data;
        data.reserve(values.size());
        // The breaks are computed from distinct values in the set's order: a value shared by many
        // features counts once.
        for (const fdo::Value& v : values) {
            data.push_back(v.AsReal());
        }
        return jenksDistribution(data);
    }
    default:
        return false;
    }
}

ymr::Color ThemingItem::getColor(const ObjectInfo& object) const
{
    // An object of another class is turned away before any look-up, because feature ids are only
    // looked up within the theme's own class.
    if (!enabled() || object.classID() != m_classId || !m_cache) {
        return {};
    }
    if (isSubsetTheme() && !std::binary_search(m_subsetIds.begin(), m_subsetIds.end(), object.featureID())) {
        return {};
    }
    fdo::Value value;
    m_cache->getValue(value, m_classId, m_propertyColumn, object.featureID());
    const int bucket = bucketOf(value);
    if (bucket < 0) {
        // A negative index means that the value falls in no bucket, and the feature gets no theme
        // colour.
        return {};
    }
    ymr::Color c = getColorAtIndex(static_cast<unsigned>(bucket));
    if (commonAlphaFactor() < 1.0f) {
        // Only alpha is scaled, and adding 0.5 before floor rounds to the nearest step: 255 at a
        // factor of 0.5 gives 127.5 and becomes 128.
        c.a = static_cast<uint8_t>(std::floor(c.a * commonAlphaFactor() + 0.5f));
    }
    return c;
}

} // namespace kvo
