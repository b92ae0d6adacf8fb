#pragma once
// The provider of CityGML files: the file is converted into a cached model exchange file (at
// the highest level of detail) and each of its feature tables with a geometry and rows is
// offered as a CityGMLDataImportConfig. A file that does not convert gives a message with the
// reason and no configuration.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/ModelExchange/KvoicDataProvider.h"

namespace kvo::api {

class YMR_COREAPI_EXPORT CityGMLDataProvider : public KvoicDataProvider
{
public:
    const wchar_t* getName() const override { return L"CityGML"; }
    void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                     MessageEnumerator& messages) const override;
    void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const override;
    // An XML file whose root element is "CityModel".
    bool recognizes(const wchar_t* file) const override;
};

} // namespace kvo::api
