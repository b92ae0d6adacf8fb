#pragma once
// The coordinate system made by SRSCoordSys::Create: one PROJ CRS with its own context.
// The code, WKT and unit are computed once when the object is made (a WKT text is identified
// with a system of PROJ's database when PROJ is confident of one); IsSame, the boundary
// (computed on first use) and the UTM fit touch PROJ afterwards, under the object's lock.

#include "YMR_Core/ProjSupport.h"
#include "YMR_Core/SRSCoordSys.h"

#include <mutex>
#include <optional>

namespace kvo {

class ProjCoordSys : public SRSCoordSys
{
public:
    // Takes a PROJ definition ("AUTHORITY:code", "AUTHORITY:code+code" or WKT); empty pointer,
    // with the reason in why (when given), when PROJ reads no CRS.
    static std::shared_ptr<ProjCoordSys> Make(const std::string& definition, std::wstring* why = nullptr);

    std::wstring GetCode() const override { return m_code; }
    std::wstring GetWkt() const override { return m_wkt; }
    std::wstring GetProjDefinition() const override { return m_definition; }
    bool IsGeodetic() const override { return m_geographic; }
    bool IsArbitrary() const override { return m_arbitrary; }
    bool IsSame(const SRSCoordSys& other) const override;
    Unit GetUOM() const override { return m_unit; }
    Unit GetHeightUOM() const override { return m_heightUnit; }
    bool HasHeightAxis() const override { return m_heightAxis; }
    double GetUnitScale() const override { return m_unitScale; }
    ymr::BBox2d GetBoundary() const override;
    std::shared_ptr<SRSCoordSys> GetBestFittingUTM84Projection(const ymr::BBox2d& box) const override;

private:
    // authorityCode: the "AUTHORITY:code" the system was made from, empty for WKT.
    ProjCoordSys(proj::ContextPtr ctx, proj::ObjectPtr crs, const std::string& authorityCode);
    void describe(const std::string& authorityCode);
    // The "AUTHORITY:code" of PROJ's database that this system is, when PROJ is confident of a
    // single one; else empty.
    std::string identify() const;
    // The maker's code of an identified system when the table has one, else the identifier.
    static std::wstring makerCode(const std::string& id);

    mutable std::mutex m_mutex;
    proj::ContextPtr m_ctx;
    proj::ObjectPtr m_crs;
    std::wstring m_code;
    std::wstring m_wkt;
    std::wstring m_definition;
    bool m_geographic = false;
    bool m_arbitrary = false;
    Unit m_unit = Unit::Unknown;
    Unit m_heightUnit = Unit::Unknown;
    bool m_heightAxis = false;
    double m_unitScale = 1.0;
    mutable std::optional<ymr::BBox2d> m_boundary;
};

} // namespace kvo
