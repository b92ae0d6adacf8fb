/*
 * Ties the provider interface to DatabaseSqlite: Connect takes the path from the File item and
 * gives null, logged, when it is empty; opening and creating the store are left to DatabaseSqlite.
 */
#include "FdoBridge/ProviderSqlite.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "FdoBridge/LogSources.h"
#include "YMR_Core/Log.h"

namespace fdo {

std::unique_ptr<Database> ProviderSqlite::Connect(const ConnectionString& connection, const std::wstring&,
                                                  bool writable)
{
    const std::wstring file = connection.Get(L"File");
    if (file.empty()) {
        KVO_LOG_ERROR(logsrc::ProviderSqlite, L"The connection names no file");
        return nullptr;
    }
    return DatabaseSqlite::Open(file, writable, false);
}

bool ProviderSqlite::CreateStore(const std::wstring& file)
{
    return DatabaseSqlite::CreateStore(file);
}

} // namespace fdo
