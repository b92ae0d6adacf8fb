#pragma once
// Turns an FDO class of contour lines into one terrain surface of the model: every line that
// passes the filter goes into one TIN, written as "tin.qcvl" into the data source's resource
// folder, and one terrain-surface row points at it. The TIN is built in a projected system:
// the source's own, or the best-fitting UTM zone when the source is geographic or local.
//
// Failures (no coordinate system for the TIN, no file, no contour point, source not
// reachable) make impl false; the run then leaves the earlier surface and its file in place.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Vector/BaseFdoDataImporter.h"

#include "YMR_Tin/TinSurface.h"

#include <memory>

namespace kvo::api {

class YMR_COREAPI_EXPORT ContourDataImporter : public BaseFdoDataImporter
{
public:
    explicit ContourDataImporter(const FdoDataImportConfig* config);
    ~ContourDataImporter() override;

protected:
    // The TIN's coordinate system (the target of the run's transformation); null when none.
    std::shared_ptr<kvo::SRSCoordSys> targetCS() const override;
    bool processRow(const fdo::Row* row, const kvo::GeometryBuffer* geometry) override;
    bool impl() override;

    std::shared_ptr<kvo::TinSurface> tin;
};

} // namespace kvo::api
