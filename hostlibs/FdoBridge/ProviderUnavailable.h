#pragma once
// A provider that no library on this system reads (such as "OSGeo.SDF"): every connection fails
// with a log line that says so.

#include "FdoBridge/Provider.h"

namespace fdo {

class ProviderUnavailable : public Provider
{
public:
    ProviderUnavailable(std::wstring name, std::wstring reason);
    std::wstring Name() const override { return m_name; }
    std::unique_ptr<Database> Connect(const ConnectionString& connection, const std::wstring& configuration,
                                      bool writable) override;
    bool CreateStore(const std::wstring& file) override;

private:
    std::wstring m_name;
    std::wstring m_reason;
};

} // namespace fdo
