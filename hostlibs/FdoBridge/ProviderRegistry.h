#pragma once
// The providers by name (names compare ignoring case). "OSGeo.SQLite" is always registered.
// Thread-safe.

#include "FdoBridge/Provider.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fdo {

class ProviderRegistry
{
public:
    static ProviderRegistry& Instance();

    // Adds a provider, replacing one of the same name.
    void Register(std::shared_ptr<Provider> provider);
    // The provider of that name; empty pointer when none.
    std::shared_ptr<Provider> Find(const std::wstring& name) const;

private:
    ProviderRegistry();
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Provider>> m_providers;
};

} // namespace fdo
