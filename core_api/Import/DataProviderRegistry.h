#pragma once
// The data providers the host offers for files, in a fixed order: the FDO file providers
// for SQLite, SDF, Shapefiles, DWG and the OGR formats (the OGR provider takes the extension of
// every vector format that GDAL reads and no other provider claims), then the providers of file
// formats of their own (3D models, rasters, LandXML, model exchange files, CityGML). Built on
// the first call of Instance; no providers are added or removed afterwards. GUI thread only.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/IDataProvider.h"

#include <memory>
#include <vector>

namespace kvo::api {

class YMR_COREAPI_EXPORT DataProviderRegistry
{
public:
    using ProviderEnumerator = kvo::IEnumerate<std::shared_ptr<IDataProvider>>;

    static DataProviderRegistry& Instance();

    // Every provider whose type shares a bit with mask, in order; a false answer stops.
    void Enumerate(int mask, ProviderEnumerator& out) const;
    // Every file provider that lists the extension (exact, with its dot), in order; a false
    // answer stops.
    void Enumerate(const wchar_t* extension, ProviderEnumerator& out) const;

private:
    DataProviderRegistry();
    std::vector<std::shared_ptr<IDataProvider>> m_providers;
};

} // namespace kvo::api
