#pragma once
// The provider of model exchange files (".qmx"): one KvoicDataImportConfig per feature table
// that has a geometry and rows, named "<file> - <table>". A file of another format version
// gives the message "QMX schema version is not supported" and nothing else; a file that does
// not open, or has no version, gives nothing. Coverages that belong to corridors (render
// regions) are not offered: they come with their roads. The TIN storage is never offered.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/IDataProvider.h"

#include "FdoBridge/Database.h"

namespace kvo::api {

class YMR_COREAPI_EXPORT KvoicDataProvider : public IDataProvider
{
public:
    int getType() const override { return FileFormat; }
    const wchar_t* getName() const override { return L"Quorvane QMX"; }
    void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                     MessageEnumerator& messages) const override;
    void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const override;

    // True when the file's version table holds the version this library reads.
    static bool HasSupportedVersion(fdo::Database* db, bool& hasVersion);
};

} // namespace kvo::api
