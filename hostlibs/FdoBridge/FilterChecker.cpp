/*
 * Walks a filter's operations once against a table definition and stops at the first one that
 * cannot apply, reporting the reason.
 */
#include "FdoBridge/FilterChecker.h"

#include "FdoBridge/ExprBuilder.h"

#include <string>

namespace kvo {

namespace {

// Returns false in every case, so a check can report and leave in one statement.
bool refuse(IEnumerate<const wchar_t*>* messages, const std::wstring& reason)
{
    if (messages) {
        (*messages)(reason.c_str());
    }
    return false;
}

} // namespace

bool FilterChecker::IsFilterApplicable(const fdo::Expression& filter, const fdo::TableDef& table,
                                       IEnumerate<const wchar_t*>* messages)
{
    // Must come before the next check: an empty program leaves no operand and would count as
    // incomplete.
    if (filter.NumOps() == 0) {
        return true;
    }
    if (!filter.IsWellFormed()) {
        return refuse(messages, L"The filter is not a complete expression");
    }
    for (const fdo::ExprOp& op : filter.Ops()) {
        if (op.kind == fdo::ExprOp::Kind::Identifier && table.IndexOf(op.name) < 0) {
            return refuse(messages, L"Class " + table.Name() + L" has no property " + op.name);
        }
        // The operation needs a geometry to test against and a code within the range of
        // SpatialOps.
        if (op.kind == fdo::ExprOp::Kind::Spatial &&
            (!op.geometry || op.code < fdo::ExprBuilder::Intersects ||
             op.code > fdo::ExprBuilder::EnvelopeIntersects)) {
            return refuse(messages, L"Spatial operation " + std::to_wstring(op.code) + L" is not supported");
        }
    }
    return true;
}

} // namespace kvo
