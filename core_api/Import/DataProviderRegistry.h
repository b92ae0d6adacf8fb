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
    // The provider that reads file: with wanted (a provider's name; "OGR" names the OGR
    // provider) that provider, when it lists the file's extension (or, for the OGR provider,
    // a GDAL vector driver identifies the file);
    // else the first provider of the extension that recognises the content, else the OGR
    // provider when a GDAL vector driver does (an SQLite file that GDAL or SpatiaLite wrote),
    // else the extension's only provider. Null, with the reason in refusal (naming the
    // providers to choose from when there are several), when none fits.
    std::shared_ptr<IDataProvider> ForFile(const std::wstring& file, const std::wstring& wanted,
                                           std::wstring& refusal) const;

private:
    DataProviderRegistry();
    std::vector<std::shared_ptr<IDataProvider>> m_providers;
};

} // namespace kvo::api
