// Filter text from outside: whatever it holds, parsing ends with an expression or a refusal,
// and a parsed expression prints to a text that reads back to the same text, translates to SQL
// (or is refused) and evaluates on an empty row without fault.

#include "FdoBridge/ExprEval.h"
#include "FdoBridge/Expression.h"
#include "FdoBridge/SqlFilter.h"
#include "YMR_Core/StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const fdo::TableDef& table()
{
    static const fdo::TableDef def = [] {
        fdo::TableDef t(L"Roads", 205);
        t.SetID(t.AddColumn(fdo::ColumnDef(L"ID", fdo::DataType::Int64)));
        t.AddColumn(fdo::ColumnDef(L"Lanes", fdo::DataType::Int64));
        t.AddColumn(fdo::ColumnDef(L"Name", fdo::DataType::Text));
        t.AddColumn(fdo::ColumnDef(L"Width", fdo::DataType::Double));
        t.SetGeom(t.AddColumn(fdo::ColumnDef(L"Geometry", fdo::DataType::Geometry)));
        return t;
    }();
    return def;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = kvo::U2W(std::string(reinterpret_cast<const char*>(data), size));
    fdo::Expression e;
    const bool withTable = size % 2 == 0;
    if (!e.FromString(text, withTable ? &table() : nullptr)) {
        if (e.NumOps() != 0) {
            std::abort(); // a refused text leaves nothing behind
        }
        return 0;
    }
    const std::wstring printed = e.ToString();
    fdo::Expression again;
    if (!again.FromString(printed) || again.ToString() != printed) {
        std::abort();
    }
    if (withTable) {
        std::string sql;
        std::vector<fdo::Value> params;
        fdo::SqlFilter::Translate(e, table(), sql, params);
        fdo::Row row(&table());
        fdo::Value v;
        fdo::ExprEval(e, table()).Eval(row, v);
    }
    return 0;
}
