#pragma once
// The property values of the features that feature themes colour, held in memory so that
// colouring a feature while drawing needs no database access. One map: class id -> column index
// -> values indexed by feature id (dense: one slot per id up to the largest id at the last load;
// features without a row keep an empty value). Column 0 is the identity: it is never held and
// always answers the feature id itself.
//
// One cache is shared by every feature theme (the theme factory owns it). Not guarded: used on
// the host's thread.

#include "core_api/CoreApiExport.h"

#include "FdoBridge/Expression.h"
#include "FdoBridge/Value.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kvo {

class Database;

class YMR_COREAPI_EXPORT ThemingCache
{
public:
    bool hasValues(int16_t classId, int column) const;
    // The value of a feature; value is left as it was for a column not held and for an id
    // outside what the last load saw.
    void getValue(fdo::Value& value, int16_t classId, int column, int64_t featureId) const;
    // Loads the columns (0 and, unless force, columns held already are skipped) of every row the
    // filter (null: all) selects, or of the one feature when featureId is not 0. Failures of
    // the database leave what is held.
    void loadValues(Database* database, int16_t classId, const std::vector<int>& columns,
                    const fdo::Expression* filter, bool force, int64_t featureId);
    // Reloads every held column of the class (negative: of every class held).
    void reloadClass(Database* database, int16_t classId);
    // Reloads the held columns of one feature of the class.
    void reloadFeature(Database* database, int16_t classId, int64_t featureId);

private:
    std::vector<int> heldColumns(int16_t classId) const;

    std::map<int16_t, std::map<int, std::vector<fdo::Value>>> m_values;
};

} // namespace kvo
