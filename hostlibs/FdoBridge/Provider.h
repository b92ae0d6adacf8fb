#pragma once
// A kind of data store, named as the host names it ("OSGeo.SQLite", ...): it opens connections
// and makes new stores. Adding a kind is adding a Provider and registering it.

#include "FdoBridge/ConnectionString.h"
#include "FdoBridge/Database.h"

#include <memory>
#include <string>

namespace fdo {

class Provider
{
public:
    virtual ~Provider() = default;
    virtual std::wstring Name() const = 0;
    // A new connection; null (logged) when the store cannot be opened. configuration is the
    // provider's own configuration text (may be empty).
    virtual std::unique_ptr<Database> Connect(const ConnectionString& connection,
                                              const std::wstring& configuration, bool writable) = 0;
    // Makes a new, empty store in the file; false when anything exists there or on failure.
    virtual bool CreateStore(const std::wstring& file) = 0;
};

} // namespace fdo
