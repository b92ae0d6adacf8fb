/*
 * Supplies the column names of the models table and turns a model's files into one inserted row.
 */
#include "QMX/Models.h"

#include "QMX/Schema.h"

namespace qmx {

Models::Models(fdo::Database* db) : DbObject(db, Schema::Models()) {}

const wchar_t* Models::_NAME()
{
    return L"NAME";
}

const wchar_t* Models::_DATA()
{
    return L"DATA";
}

const wchar_t* Models::_MTL()
{
    return L"MTL";
}

int64_t Models::Add(const std::wstring& name, std::vector<uint8_t> data, std::vector<uint8_t> mtl)
{
    // Without material bytes the column becomes null, not a blob of zero length.
    const fdo::Value material = mtl.empty() ? fdo::Value::Null() : fdo::Value(std::move(mtl));
    return Insert({{_NAME(), fdo::Value(name)}, {_DATA(), fdo::Value(std::move(data))}, {_MTL(), material}});
}

} // namespace qmx
