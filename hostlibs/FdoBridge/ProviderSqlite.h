#pragma once
// "OSGeo.SQLite": SQLite files (DatabaseSqlite). The connection string names the file ("File").

#include "FdoBridge/Provider.h"

namespace fdo {

class ProviderSqlite : public Provider
{
public:
    static const wchar_t* ProviderName() { return L"OSGeo.SQLite"; }
    std::wstring Name() const override { return ProviderName(); }
    std::unique_ptr<Database> Connect(const ConnectionString& connection, const std::wstring& configuration,
                                      bool writable) override;
    bool CreateStore(const std::wstring& file) override;
};

} // namespace fdo
