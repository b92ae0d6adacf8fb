/*
 * Ties the table object to the surfaces table and its NAME column.
 */
#include "QMX/Surfaces.h"

#include "QMX/Schema.h"

namespace qmx {

Surfaces::Surfaces(fdo::Database* db) : DbObject(db, Schema::Surfaces()) {}

const wchar_t* Surfaces::_NAME()
{
    return L"NAME";
}

} // namespace qmx
