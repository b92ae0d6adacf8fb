#pragma once
// The provider of 3D model files: one FbxDataImportConfig per file, named after the file,
// its source coordinate system the arbitrary "XY-M" and its position coordinate system the
// model's user system. A placement file beside the model (same name, ".pos") gives the
// offset, coordinate system, rotation and scale; without one, or with one that cannot be read,
// the configuration keeps its defaults. The extensions are those the mesh library reads.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/IDataProvider.h"

namespace kvo::api {

class YMR_COREAPI_EXPORT FbxDataProvider : public IDataProvider
{
public:
    int getType() const override { return FileFormat; }
    const wchar_t* getName() const override { return L"3D Model"; }
    void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                     MessageEnumerator& messages) const override;
    void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const override;
};

} // namespace kvo::api
