#pragma once
// The theme of one feature class: classifies the values of one property of the class
// (optionally of a subset given as a filter) into buckets and gives each feature the colour of
// its bucket. The classification runs as queries on the class's table; the property values
// are held in the shared value cache, so that colouring a feature is a look-up.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ATheme.h"
#include "core_api/Theming/ThemingCache.h"

#include "FdoBridge/DataType.h"
#include "YMR_Core/ObjectInfo.h"

#include <memory>

namespace kvo {

class Database;

class YMR_COREAPI_EXPORT ThemingItem : public ATheme
{
public:
    // Neither is checked: a database without coordinate system is logged and accepted. The
    // database is not owned; the cache is shared.
    ThemingItem(Database* database, const std::shared_ptr<ThemingCache>& cache);
    ThemingItem(const ThemingItem&) = default;
    ThemingItem& operator=(const ThemingItem&) = default;
    ~ThemingItem() override;

    ThemingType type() const override { return ThemingTypeFeature; }
    // False (theme unchanged, logged) for a class or property the model lacks, or without a
    // connection. Lowers the bucket count to the number of distinct values.
    bool configure(const ThemingConfig& config) override;
    void getConfig(ThemingConfig& config) const override;
    // Keeps the bucket count at or below the number of distinct values, and restores the
    // count asked for once there are enough values again.
    void validateBucketNumber() override;
    bool bucketNumInvalid(unsigned& requested) override;
    bool validateCurrentConfig() const override;
    // Only an outdated theme is computed again (false otherwise).
    bool refresh() override;
    // The bucket colour of the object; 0, 0, 0, 0 when the theme lays nothing on it.
    virtual ymr::Color getColor(const ObjectInfo& object) const;

    int16_t classID() const { return m_classId; }
    std::wstring className() const { return m_className; }
    std::wstring subsetPath() const { return m_subsetPath; }
    fdo::DataType fdoDataType() const { return m_dataType; }
    Database* getDatabase() const { return m_database; }
    // True when both the subset name and its filter text are set.
    bool isSubsetTheme() const { return !m_subsetName.empty() && !m_subsetExpression.empty(); }
    // Distinct values of the property (within the subset; an unreadable subset filter is logged
    // and counts the whole class).
    unsigned getNumDistinctValuesFromDB() const;

protected:
    bool update() override;

private:
    Database* m_database;
    int16_t m_classId = 0;
    std::shared_ptr<ThemingCache> m_cache;
    std::vector<int64_t> m_subsetIds;
    std::wstring m_className;
    std::wstring m_propertyName;
    std::wstring m_subsetPath;
    std::wstring m_subsetName;
    std::wstring m_subsetExpression;
    bool m_bucketCountReduced = false;
    unsigned m_requestedBucketCount = 0;
    fdo::DataType m_dataType = static_cast<fdo::DataType>(9);
    int m_propertyColumn = -1;
    int m_idColumn = -1;
};

} // namespace kvo
