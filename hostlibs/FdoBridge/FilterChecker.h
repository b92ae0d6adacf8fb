#pragma once
// Tells whether a filter can run on a table before it is used there: filters from outside, or
// made for one class and offered to all, apply only where every property they name exists.

#include "FdoBridge/Expression.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Core/Enumerate.h"

namespace kvo {

class FilterChecker
{
public:
    // True when the filter is well formed, every identifier names a column of the table and
    // every operation can run there. Otherwise false, and messages (may be null) receives the
    // reason. The empty filter applies everywhere.
    static bool IsFilterApplicable(const fdo::Expression& filter, const fdo::TableDef& table,
                                   IEnumerate<const wchar_t*>* messages);
};

} // namespace kvo
