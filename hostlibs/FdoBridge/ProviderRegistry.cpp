#include "FdoBridge/ProviderRegistry.h"

#include "FdoBridge/ProviderSqlite.h"
#include "FdoBridge/SameName.h"

namespace fdo {

ProviderRegistry& ProviderRegistry::Instance()
{
    static ProviderRegistry registry;
    return registry;
}

ProviderRegistry::ProviderRegistry()
{
    m_providers.push_back(std::make_shared<ProviderSqlite>());
}

void ProviderRegistry::Register(std::shared_ptr<Provider> provider)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& p : m_providers) {
        if (SameName(p->Name(), provider->Name())) {
            p = std::move(provider);
            return;
        }
    }
    m_providers.push_back(std::move(provider));
}

std::shared_ptr<Provider> ProviderRegistry::Find(const std::wstring& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& p : m_providers) {
        if (SameName(p->Name(), name)) {
            return p;
        }
    }
    return {};
}

} // namespace fdo
