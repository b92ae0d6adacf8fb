#include "core_api/Import/DataProviderRegistry.h"

#include "core_api/Import/FdoDataProvider.h"

#include <set>
#include <string>

namespace kvo::api {

DataProviderRegistry& DataProviderRegistry::Instance()
{
    static DataProviderRegistry registry;
    return registry;
}

DataProviderRegistry::DataProviderRegistry()
{
    auto add = [this](const wchar_t* name, const wchar_t* friendly,
                      std::initializer_list<const wchar_t*> ext) {
        auto p = std::make_shared<FdoFileDataProvider>(name, friendly);
        for (const wchar_t* e : ext) {
            p->addExtension(e);
        }
        m_providers.push_back(p);
    };
    add(L"OSGeo.SQLite", nullptr, {L".sdx", L".sqlite", L".db"});
    add(L"OSGeo.SDF", nullptr, {L".sdf"});
    add(L"OSGeo.SHP", nullptr, {L".shp"});
    add(L"Quorvane.DesignService", L"Draftel DWG", {L".dwg"});
    add(L"OGR: ", L"",
        {L".geojson", L".json", L".gml", L".kml", L".gpx", L".tab", L".map", L".mif", L".mid", L".dgn",
         L".csv", L".vrt", L".zip"});
}

void DataProviderRegistry::Enumerate(int mask, ProviderEnumerator& out) const
{
    for (const auto& p : m_providers) {
        if ((mask & p->getType()) != 0 && !out(p)) {
            return;
        }
    }
}

void DataProviderRegistry::Enumerate(const wchar_t* extension, ProviderEnumerator& out) const
{
    const std::wstring wanted = extension ? extension : L"";
    for (const auto& p : m_providers) {
        if ((p->getType() & IDataProvider::FileFormat) == 0) {
            continue;
        }
        std::set<std::wstring> extensions;
        kvo::EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(extensions);
        p->getExtensions(into);
        if (extensions.count(wanted) && !out(p)) {
            return;
        }
    }
}

} // namespace kvo::api
