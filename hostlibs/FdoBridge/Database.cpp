/*
 * Finds a table by name through its index in the schema.
 */
#include "FdoBridge/Database.h"

namespace fdo {

Table* Database::GetTable(const std::wstring& name)
{
    const int index = Schema().IndexOf(name);
    return index >= 0 ? GetTable(index) : nullptr;
}

} // namespace fdo
