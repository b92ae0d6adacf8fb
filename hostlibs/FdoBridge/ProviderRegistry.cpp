/*
 * Holds the process's one list of providers. The constructor fills it with the built-in kinds,
 * Register replaces or appends, and Find searches it before it makes a new OGR provider for a name
 * that begins with "OGR:". The list is read and changed under the mutex once the registry exists.
 */
#include "FdoBridge/ProviderRegistry.h"

#include "FdoBridge/ProviderOgr.h"
#include "FdoBridge/ProviderSqlite.h"
#include "FdoBridge/ProviderUnavailable.h"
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
    m_providers.push_back(
        std::make_shared<ProviderOgr>(L"OSGeo.SHP", std::vector<std::string>{"ESRI Shapefile"}));
    // The empty driver list lets this provider use every vector driver.
    m_providers.push_back(std::make_shared<ProviderOgr>(L"OGR: ", std::vector<std::string>{}));
    m_providers.push_back(std::make_shared<ProviderOgr>(L"OSGeo.WFS", std::vector<std::string>{"WFS"}, true));
    m_providers.push_back(
        std::make_shared<ProviderOgr>(L"Quorvane.DesignService", std::vector<std::string>{"CAD"}));
    m_providers.push_back(
        std::make_shared<ProviderUnavailable>(L"OSGeo.SDF", L"no library on this system reads SDF files"));
}

void ProviderRegistry::Register(std::shared_ptr<Provider> provider)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& p : m_providers) {
        if (SameName(p->Name(), provider->Name())) {
            // The new provider takes the old one's place in the list. A caller that still holds
            // the old one keeps it alive through its own pointer.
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
    // "OGR: <driver>" names one GDAL driver; any driver name is served.
    return ProviderOgr::ForOgrName(name);
}

} // namespace fdo
