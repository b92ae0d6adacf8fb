#pragma once
// The process-wide cache of connection credentials: a password entered while the process runs
// survives saving a data source (whose row keeps only the password sentinel) and reading it
// back. Keyed by the connection string with its password removed; the value is the whole
// string. Lives in memory only, never on disk or in a log line.

#include "core_api/CoreApiExport.h"

#include <map>
#include <mutex>
#include <string>

namespace kvo::api {

class YMR_COREAPI_EXPORT CredentialCache
{
public:
    // The one cache of the process.
    static CredentialCache& Instance();

    // The key of a connection string: the string without its password (user kept).
    static std::wstring KeyOf(const std::wstring& connection);

    // Stores the whole connection string under its key (replacing an earlier entry).
    void store(const std::wstring& connection);
    // The whole string stored for the key of connection; false (out untouched) when none.
    bool lookup(const std::wstring& connection, std::wstring& out) const;
    // Forgets every entry (for tests that play a new process).
    void clear();

private:
    CredentialCache() = default;

    mutable std::mutex m_mutex;
    std::map<std::wstring, std::wstring> m_entries;
};

} // namespace kvo::api
