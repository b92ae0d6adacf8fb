#pragma once
// Vector sources read through GDAL/OGR (DatabaseOgr), for the providers "OSGeo.SHP" (ESRI
// Shapefile), "OGR: " (any vector format GDAL reads) and "OGR: <driver>" (one GDAL driver),
// "OSGeo.WFS" (GDAL's WFS client) and "Quorvane.DesignService" (DWG, through GDAL's CAD driver,
// which reads DWG R2000 files only).
//
// Connection strings: file providers take "File=<path>" (or "DataSource=<path>"); WFS takes
// "FeatureServer=<url>" (or "Url=<url>"), with "Username" and "Password" when the service asks for
// them. A WFS connection, and a location that the rule of remote locations calls remote
// (kvo::NetworkLocation), opens only while the caller's NetworkConsent lives; without it every
// source is opened and read with the network cut off (OgrSandbox), whatever it names inside.
// User name and password (items, or the user information of the URL) go to GDAL as options.

#include "FdoBridge/Provider.h"

#include <string>
#include <vector>

namespace fdo {

class ProviderOgr : public Provider
{
public:
    // drivers: the GDAL driver short names this provider may use; empty: every vector driver.
    ProviderOgr(std::wstring name, std::vector<std::string> drivers, bool serviceUrl = false);
    // A provider for a name of the form "OGR: <driver>"; empty pointer for other names.
    static std::shared_ptr<ProviderOgr> ForOgrName(const std::wstring& name);
    // The file extensions that GDAL's vector drivers declare, lower case with their dot
    // (".gpkg", ".fgb", ".gdb" ...), sorted, each once; two-part ones (".shp.zip") left out.
    static std::vector<std::wstring> VectorExtensions();
    // True when one of GDAL's vector drivers takes the local file for its own (by its content
    // where the driver looks at it). Quiet, and fetches nothing.
    static bool Identifies(const std::wstring& file);

    std::wstring Name() const override { return m_name; }
    std::unique_ptr<Database> Connect(const ConnectionString& connection, const std::wstring& configuration,
                                      bool writable) override;
    // Sources are only read: always false (logged).
    bool CreateStore(const std::wstring& file) override;

private:
    std::wstring m_name;
    std::vector<std::string> m_drivers;
    bool m_serviceUrl;
};

} // namespace fdo
