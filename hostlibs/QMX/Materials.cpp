/*
 * Binds the generic table object to the materials table: the column names given here serve both
 * the getters of the header and Add, which pairs them with its arguments and leaves the write to
 * Insert.
 */
#include "QMX/Materials.h"

#include "QMX/Schema.h"

namespace qmx {

Materials::Materials(fdo::Database* db) : DbObject(db, Schema::Materials()) {}

const wchar_t* Materials::_NAME()
{
    return L"NAME";
}

const wchar_t* Materials::_MAP_DIFFUSE()
{
    return L"MAP_DIFFUSE";
}

const wchar_t* Materials::_DIFFUSE()
{
    return L"DIFFUSE";
}

const wchar_t* Materials::_OPACITY()
{
    return L"OPACITY";
}

int64_t Materials::Add(const std::wstring& name, const std::wstring& mapDiffuse, const std::wstring& diffuse,
                       double opacity)
{
    return Insert({{_NAME(), fdo::Value(name)},
                   {_MAP_DIFFUSE(), fdo::Value(mapDiffuse)},
                   {_DIFFUSE(), fdo::Value(diffuse)},
                   {_OPACITY(), fdo::Value(opacity)}});
}

} // namespace qmx
