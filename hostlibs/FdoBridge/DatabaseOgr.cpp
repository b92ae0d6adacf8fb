#include "FdoBridge/DatabaseOgr.h"

#include "FdoBridge/LogSources.h"
#include "FdoBridge/OgrSandbox.h"
#include "FdoBridge/TableOgr.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QString>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdlib>

namespace fdo {

namespace {

std::wstring wide(const char* text)
{
    return text ? QString::fromUtf8(text).toStdWString() : std::wstring();
}

DataType typeOf(OGRFieldType type)
{
    switch (type) {
    case OFTInteger:
    case OFTInteger64:
        return DataType::Int64;
    case OFTReal:
        return DataType::Double;
    case OFTBinary:
        return DataType::Blob;
    case OFTDate:
    case OFTTime:
    case OFTDateTime:
        return DataType::DateTime;
    default:
        return DataType::Text;
    }
}

CoordSys coordSysOf(OGRSpatialReferenceH srs)
{
    if (!srs) {
        return CoordSys();
    }
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    std::wstring code;
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* number = OSRGetAuthorityCode(srs, nullptr);
    if (authority && number) {
        code = wide(authority) + L":" + wide(number);
    }
    CoordSys cs(wide(OSRGetName(srs)).c_str(), code.c_str(), wide(wkt).c_str());
    CPLFree(wkt);
    return cs;
}

// A name for a column the format leaves unnamed (the identity of a GeoJSON or Shapefile, its
// geometry) that no field of the layer has: a field of that name keeps its own values.
std::wstring freeName(OGRFeatureDefnH defn, std::wstring name)
{
    while (OGR_FD_GetFieldIndex(defn, QString::fromStdWString(name).toUtf8().constData()) >= 0) {
        name += L"_";
    }
    return name;
}

TableDef tableOf(OGRLayerH layer)
{
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    TableDef def;
    def.Initialize(wide(OGR_L_GetName(layer)), L"Default");
    std::wstring fid = wide(OGR_L_GetFIDColumn(layer));
    def.SetID(def.AddColumn(
        ColumnDef(fid.empty() ? freeName(defn, L"FeatId") : fid, DataType::Int64).SetUnique(true)));
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, i);
        def.AddColumn(ColumnDef(wide(OGR_Fld_GetNameRef(field)), typeOf(OGR_Fld_GetType(field))));
    }
    if (OGR_FD_GetGeomFieldCount(defn) > 0) {
        OGRGeomFieldDefnH geom = OGR_FD_GetGeomFieldDefn(defn, 0);
        std::wstring name = wide(OGR_GFld_GetNameRef(geom));
        def.SetGeom(
            def.AddColumn(ColumnDef(name.empty() ? freeName(defn, L"Geometry") : name, DataType::Geometry)
                              .SetCoordSys(coordSysOf(OGR_GFld_GetSpatialRef(geom)))));
    }
    return def;
}

// The encoding (as iconv names it) of a Shapefile's .cpg that names its code page by a Windows
// code page number GDAL's driver does not translate ("28592" for ISO-8859-2, "20866" for
// KOI8-R); empty for other texts, which the driver reads itself or not at all.
std::string encodingOfCodePageNumber(const std::string& cpg)
{
    if (cpg.empty() || cpg.size() > 5 || cpg.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    const int n = std::atoi(cpg.c_str());
    if ((n >= 28591 && n <= 28599) || n == 28603 || n == 28605) {
        return "ISO-8859-" + std::to_string(n - 28590);
    }
    return n == 20866 ? "KOI8-R" : n == 21866 ? "KOI8-U" : std::string();
}

// The .cpg file's text beside a Shapefile given by its .shp or .dbf (trimmed), empty without one.
std::string cpgBeside(const QString& file)
{
    const int dot = file.lastIndexOf('.');
    const QString ext = dot < 0 ? QString() : file.mid(dot + 1).toLower();
    if (ext != QLatin1String("shp") && ext != QLatin1String("dbf")) {
        return {};
    }
    for (const char* cpg : {".cpg", ".CPG"}) {
        QFile f(file.left(dot) + QLatin1String(cpg));
        if (f.open(QIODevice::ReadOnly)) {
            return f.read(64).trimmed().toStdString();
        }
    }
    return {};
}

} // namespace

std::unique_ptr<DatabaseOgr> DatabaseOgr::Open(const std::wstring& location,
                                               const std::vector<std::string>& drivers, bool allowNetwork,
                                               const std::string& httpUserPassword)
{
    OgrSandbox sandbox(allowNetwork, httpUserPassword); // registers GDAL's drivers, guarded
    std::vector<const char*> allowed;
    for (const auto& d : drivers) {
        allowed.push_back(d.c_str());
    }
    allowed.push_back(nullptr);
    // GML must not fetch the schemas its files point at.
    const char* openOptions[] = {"DOWNLOAD_SCHEMA=NO", nullptr};
    const QByteArray path = QString::fromStdWString(location).toUtf8();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH dataset = GDALOpenEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                      drivers.empty() ? nullptr : allowed.data(), nullptr, nullptr);
    if (!dataset) {
        std::wstring reason = wide(CPLGetLastErrorMsg());
        CPLPopErrorHandler();
        if (!sandbox.Refusal().empty()) {
            reason =
                sandbox.Refusal() + L", and the caller did not confirm that this source may use the network";
        }
        if (reason.empty()) {
            // GDAL says nothing when no driver takes the file; the user still needs to know why.
            VSIStatBufL stat;
            reason = VSIStatL(path.constData(), &stat) != 0
                         ? L"it does not exist"
                         : L"no vector format" + std::wstring(drivers.empty() ? L"" : L" of this provider") +
                               L" reads it";
        }
        KVO_LOG_ERROR(logsrc::DatabaseOgr,
                      L"Cannot open vector source " + location + (reason.empty() ? L"" : L": " + reason));
        return nullptr;
    }
    // Reopen with the GML option only where the driver knows it (other drivers warn on it).
    if (EQUAL(GDALGetDriverShortName(GDALGetDatasetDriver(dataset)), "GML")) {
        GDALClose(dataset);
        const char* gml[] = {"GML", nullptr};
        dataset = GDALOpenEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, gml, openOptions, nullptr);
        if (!dataset) {
            CPLPopErrorHandler();
            KVO_LOG_ERROR(logsrc::DatabaseOgr, L"Cannot open vector source " + location);
            return nullptr;
        }
    }
    // A Shapefile whose .cpg the driver did not read gives its texts as bytes; a code page number
    // that names a code page it reads by name is handed to it so.
    if (EQUAL(GDALGetDriverShortName(GDALGetDatasetDriver(dataset)), "ESRI Shapefile") &&
        GDALDatasetGetLayerCount(dataset) == 1 &&
        !OGR_L_TestCapability(GDALDatasetGetLayer(dataset, 0), OLCStringsAsUTF8)) {
        const std::string encoding = encodingOfCodePageNumber(cpgBeside(QString::fromStdWString(location)));
        if (!encoding.empty() && CPLCanRecode("a", encoding.c_str(), CPL_ENC_UTF8)) {
            const std::string option = "ENCODING=" + encoding;
            const char* shp[] = {"ESRI Shapefile", nullptr};
            const char* options[] = {option.c_str(), nullptr};
            if (GDALDatasetH recoded =
                    GDALOpenEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, shp, options, nullptr)) {
                GDALClose(dataset);
                dataset = recoded;
            }
        }
    }
    std::unique_ptr<DatabaseOgr> db(new DatabaseOgr(dataset, allowNetwork, httpUserPassword));
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
        if (db->m_schema.Add(tableOf(layer)) < 0) {
            KVO_LOG_WARN(logsrc::DatabaseOgr,
                         L"Layer skipped (no name, or a name taken twice): " + wide(OGR_L_GetName(layer)));
        }
    }
    CPLPopErrorHandler();
    // A file that opened but points at a server (a VRT, say) would read as empty: refuse it whole.
    if (!sandbox.Refusal().empty()) {
        KVO_LOG_ERROR(logsrc::DatabaseOgr,
                      L"Cannot open vector source " + location + L": " + sandbox.Refusal() +
                          L", and the caller did not confirm that this source may use the network");
        return nullptr;
    }
    for (int i = 0; i < db->m_schema.Count(); ++i) {
        const QByteArray name = QString::fromStdWString(db->m_schema.Name(i)).toUtf8();
        db->m_tables.push_back(std::make_unique<TableOgr>(
            db.get(), GDALDatasetGetLayerByName(dataset, name.constData()), &db->m_schema[i]));
    }
    return db;
}

DatabaseOgr::DatabaseOgr(void* dataset, bool allowNetwork, std::string httpUserPassword)
    : m_dataset(dataset), m_allowNetwork(allowNetwork), m_httpUserPassword(std::move(httpUserPassword))
{
}

DatabaseOgr::~DatabaseOgr()
{
    m_tables.clear();
    GDALClose(static_cast<GDALDatasetH>(m_dataset));
}

Table* DatabaseOgr::GetTable(int index)
{
    return index >= 0 && index < static_cast<int>(m_tables.size())
               ? m_tables[static_cast<size_t>(index)].get()
               : nullptr;
}

bool DatabaseOgr::ApplySchema(const DatabaseDef&)
{
    KVO_LOG_ERROR(logsrc::DatabaseOgr, L"Vector sources are read-only");
    return false;
}

bool DatabaseOgr::BeginTransaction()
{
    KVO_LOG_ERROR(logsrc::DatabaseOgr, L"Vector sources are read-only");
    return false;
}

bool DatabaseOgr::CommitTransaction()
{
    return false;
}
bool DatabaseOgr::RollbackTransaction()
{
    return false;
}

} // namespace fdo
