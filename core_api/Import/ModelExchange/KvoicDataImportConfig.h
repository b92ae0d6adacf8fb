#pragma once
// The import configuration of one feature table of a model exchange file (an SQLite file read
// through "OSGeo.SQLite"). The tables have fixed names, each standing for one kind of city
// object (BUILDINGS, ROADS, SURFACES, ...): the kind picks the target class, pipes and
// structures get default mappings of their sizes, columns named like attributes of the target
// class are mapped to them, and the terrain surfaces to import can be chosen. Type name
// "Quorvane QMX", kind GUID "KVO_KVOIC_CFG", resource sub-folder "QMX". Registered as a kind
// when the library loads.
//
// Lifetime and threading as DataImportConfig.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"

namespace kvo::api {

struct YMR_COREAPI_EXPORT KvoicDataImportConfig : public FdoDataImportConfig
{
    static const wchar_t* const PROVIDER_GUID;
    // The exchange file's road table, whose removal also takes the corridor render regions.
    static constexpr const wchar_t* ROADS_TABLE = L"ROADS";

    explicit KvoicDataImportConfig(const CoreCityModel* model);
    KvoicDataImportConfig(const KvoicDataImportConfig&) = default;
    KvoicDataImportConfig& operator=(const KvoicDataImportConfig&) = default;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "Quorvane QMX"; }
    // The base rule, then: the model's class of the table's kind, intact render regions off,
    // the sizes of pipes and structures, the columns named like target attributes, and the
    // table's external ids as the features' external ids.
    void setupDefaults() override;
    // The base removal; for "ROADS" also the data source's corridor render regions (coverages),
    // which are not counted.
    void removeFeatures(ymr::BBox2d* affectedArea, uint64_t* removed) override;

    // The terrain surfaces of the file (NAME of the rows of "SURFACES") to all; those that the
    // filter chooses to selected, or every surface when it chooses none. Nothing when the
    // source cannot be opened.
    void surfaceList(kvo::IEnumerate<const wchar_t*>& all, kvo::IEnumerate<const wchar_t*>& selected) const;
    // Chooses the surfaces to import (the source filter "NAME is one of the names"); no names
    // clear the choice.
    void setSurfaceList(kvo::IEnumeration<const wchar_t*>& names);

    // Whether the corridor render regions keep their heights (else they are made 2D).
    bool destructiveRenderRegions() const { return m_destructiveRenderRegions; }
    void destructiveRenderRegions(bool on) { m_destructiveRenderRegions = on; }
    // Whether the corridor render regions of the file are imported.
    bool useRenderRegions() const { return m_useRenderRegions; }
    void useRenderRegions(bool on) { m_useRenderRegions = on; }

    // The model class type of a table of the file (exact name); 0 for a name that is no kind.
    static int TableClassType(const std::wstring& table);

protected:
    // The model's classes of the table's kind, in schema order.
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    bool decode(const kvo::Dom& config) override;
    bool decode(const kvo::PropertyBag& bag) override;
    void encode(kvo::Dom& config) const override;
    std::wstring subFolderName() const override { return L"QMX"; }

private:
    bool m_destructiveRenderRegions = false;
    bool m_useRenderRegions = true;
};

} // namespace kvo::api
