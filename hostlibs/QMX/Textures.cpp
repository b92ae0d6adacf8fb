/*
 * Ties the table object to the textures table; Add gives up its copy of the bytes to the value
 * that Insert stores.
 */
#include "QMX/Textures.h"

#include "QMX/Schema.h"

namespace qmx {

Textures::Textures(fdo::Database* db) : DbObject(db, Schema::Textures()) {}

const wchar_t* Textures::_NAME()
{
    return L"NAME";
}

const wchar_t* Textures::_DATA()
{
    return L"DATA";
}

int64_t Textures::Add(const std::wstring& name, std::vector<uint8_t> data)
{
    return Insert({{_NAME(), fdo::Value(name)}, {_DATA(), fdo::Value(std::move(data))}});
}

} // namespace qmx
