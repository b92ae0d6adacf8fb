#pragma once
// Writes every row of an FDO source class as one city object of the target class. The
// attribute values come from the property mapper that the host registered
// (PropertyMappingRegistry): beginMapping once, mapRow and mustStop per row, endMapping once.
// The importer adds the external id (the source identity, when the mapping set none), the
// geometry and the data source, and writes the object through commit.
//
// Failures: no mapper (none registered, or an empty one) or a refused beginMapping make impl
// false (logged); a row the mapper refuses is not written.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Vector/BaseFdoDataImporter.h"
#include "core_api/Import/Vector/IPropertyMapping.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kvo {
class CityObject;
} // namespace kvo

namespace kvo::api {

class YMR_COREAPI_EXPORT FdoDataImporter : public BaseFdoDataImporter
{
public:
    explicit FdoDataImporter(const FdoDataImportConfig* config);
    ~FdoDataImporter() override;

protected:
    bool impl() override;
    bool processRow(const fdo::Row* row, const kvo::GeometryBuffer* geometry) override;
    // Only this class's own row step takes the bytes: a subclass that overrides processRow is
    // handed parsed geometry, as it expects.
    bool takesPolygonWkb() const override;
    bool processPolygonWkb(const fdo::Row* row, const std::vector<uint8_t>& wkb,
                           const ymr::BBox2d& box) override;
    bool sourceColumns(std::vector<int>& columns) const override;
    // The contents of a source file and of its side files (same name, other extension), for the
    // formats whose data lives in those files alone; false for other sources (databases behind a
    // connection, services, files that name other files) and for mapping scripts, which may not
    // give the same rows twice.
    bool sourceDigest(Digest64& digest, std::vector<std::wstring>& files) const override;

    // Set only while impl runs.
    kvo::CityObject* target = nullptr;
    std::shared_ptr<IPropertyMapping> mapper;

private:
    // The row step with the row's geometry: parsed (geometry) or as oriented WKB (wkb and box).
    bool mapAndWrite(const fdo::Row* row, const kvo::GeometryBuffer* geometry,
                     const std::vector<uint8_t>* wkb, const ymr::BBox2d& box);

    fdo::Row m_targetRow; // the row the mapper fills, of the target class
    int m_externalId = -1;
    int m_geometry = -1;
    int m_sourceId = -1;
};

} // namespace kvo::api
