#pragma once
// The connection pool. Connections are reference counted: GetConnection hands out a shared
// connection per (connection, provider, configuration, writable, calling thread), so that a
// connection is never used by two threads at once; CreateConnection always makes a new one.
// Each handed-out reference is given back with ReleaseConnection (or held by a DbHandle); the
// connection closes when its last reference goes, so that no file stays open unseen.
// Thread-safe.
//
// connection is a connection string ("File=...") or, for file-based providers, a file path.
// A null or empty provider means "OSGeo.SQLite".

#include "FdoBridge/Database.h"

#include <string>

namespace fdo {

class DbPool
{
public:
    // A text argument that may be null.
    struct Text
    {
        Text(const wchar_t* text) : value(text ? text : L"") {}
        Text(const std::wstring& text) : value(text) {}
        std::wstring value;
    };

    // A pooled connection (shared); null (logged) when it cannot be opened.
    static Database* GetConnection(const Text& connection, const Text& provider, const Text& configuration,
                                   bool writable);
    // A new connection of its own; null (logged) when it cannot be opened.
    static Database* CreateConnection(const Text& connection, const Text& provider, const Text& configuration,
                                      bool writable);
    // One more reference to a pooled connection; false when it is not from the pool.
    static bool AddRef(Database* db);
    // Gives one reference back; false (and nothing happens) when db is not from the pool.
    static bool ReleaseConnection(Database* db);
    // Closes the connections that no one holds (none are kept; here for the callers that ask).
    static void CloseAllFreeConnections();
    // Number of open pooled connections (for tests and diagnostics).
    static int OpenCount();
};

} // namespace fdo
