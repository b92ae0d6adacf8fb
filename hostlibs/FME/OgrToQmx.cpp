/*
 * Reads the layers of a KML file or Shapefile feature by feature and hands each one, as a
 * ConvertedFeature, to a QmxWriter. Run first settles the coordinate system, since the writer
 * needs it to lay out the file, then writes to a temporary file beside the destination. That file
 * takes the destination's name after the last feature is written and the writer has finished; a
 * failed write or finish makes the writer remove it.
 */
#include "FME/OgrToQmx.h"

#include "FME/ConvertedFeature.h"
#include "FME/QmxWriter.h"

#include "FdoBridge/OgrSandbox.h"
#include "YMR_Core/File.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/StringUtils.h"

#include <QFileInfo>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdio>

namespace fme {

namespace {
// Gives an empty system for a layer without one, which makes Run look at the next layer. The code
// is set only when both authority and number are known, as in EPSG:25832.
fdo::CoordSys coordSysOf(OGRSpatialReferenceH srs)
{
    if (!srs) {
        return fdo::CoordSys();
    }
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    std::wstring code;
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* number = OSRGetAuthorityCode(srs, nullptr);
    if (authority && number) {
        code = kvo::U2W(authority) + L":" + kvo::U2W(number);
    }
    fdo::CoordSys cs(kvo::U2W(OSRGetName(srs) ? OSRGetName(srs) : "").c_str(), code.c_str(),
                     kvo::U2W(wkt ? wkt : "").c_str());
    // OSRExportToWkt allocated this text; CPLFree accepts null, so a failed export needs no case
    // of its own.
    CPLFree(wkt);
    return cs;
}

const wchar_t* tableFor(kvo::GeometryBuffer::Type type)
{
    using T = kvo::GeometryBuffer::Type;
    switch (type) {
    case T::Point:
    case T::MultiPoint:
        return L"POINTS";
    case T::LineString:
    case T::MultiLineString:
        return L"ROADS";
    default:
        return L"COVERAGES";
    }
}

struct Dataset
{
    GDALDatasetH handle = nullptr;
    ~Dataset()
    {
        if (handle) {
            GDALClose(handle);
        }
    }
};
} // namespace

bool OgrToQmx::Run(const std::wstring& source, const std::wstring& destination, Format format,
                   ConversionLog& log)
{
    const char* kind = format == Kml ? "KML" : "Shape";
    if (kvo::NetworkLocation::IsRemote(source)) {
        log.error(std::string("Remote ") + kind + " sources are not converted: " + kvo::W2U(source));
        return false;
    }
    // Declared before ds and so destroyed after it: the dataset is opened, read and closed while
    // the sandbox exists.
    fdo::OgrSandbox sandbox(false);
    GDALAllRegister();
    // GDAL tries only the drivers of the null-terminated list it is given, so a file of another
    // format fails to open.
    const char* kmlDrivers[] = {"LIBKML", "KML", nullptr};
    const char* shapeDrivers[] = {"ESRI Shapefile", nullptr};
    Dataset ds;
    ds.handle = GDALOpenEx(kvo::W2U(source).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                           format == Kml ? kmlDrivers : shapeDrivers, nullptr, nullptr);
    if (!ds.handle) {
        log.error(std::string("The file cannot be read as ") + kind + ": " + kvo::W2U(source) + " (" +
                  CPLGetLastErrorMsg() + ")");
        return false;
    }
    const int layers = GDALDatasetGetLayerCount(ds.handle);
    fdo::CoordSys cs;
    // The output has one coordinate system for all its tables: the first layer with a non-empty
    // one decides.
    for (int i = 0; i < layers && cs.IsEmpty(); ++i) {
        cs = coordSysOf(OGR_L_GetSpatialRef(GDALDatasetGetLayer(ds.handle, i)));
    }

    // In the destination's folder, so that the final rename stays on one file system.
    const std::wstring temporary = destination + L".part";
    const std::wstring folder = QFileInfo(QString::fromStdWString(source)).absolutePath().toStdWString();
    QmxWriter writer(temporary, folder, log);
    if (!writer.open(cs)) {
        return false;
    }
    size_t written = 0, skipped = 0;
    bool ok = true;
    for (int i = 0; ok && i < layers; ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(ds.handle, i);
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        const std::wstring layerName = kvo::U2W(OGR_L_GetName(layer));
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            // The geometry belongs to the feature and goes with it, so it is exported before
            // OGR_F_Destroy.
            OGRGeometryH g = OGR_F_GetGeometryRef(feature);
            kvo::GeometryBufferPtr geometry;
            if (g) {
                std::vector<uint8_t> wkb(static_cast<size_t>(OGR_G_WkbSize(g)));
                if (OGR_G_ExportToIsoWkb(g, wkbNDR, wkb.data()) == OGRERR_NONE) {
                    geometry = kvo::GeometryBuffer::FromWkb(wkb);
                }
            }
            // Covers a missing geometry, a failed export, unreadable WKB and a geometry without
            // parts alike.
            if (!geometry || geometry->parts().empty()) {
                ++skipped;
                OGR_F_Destroy(feature);
                continue;
            }
            ConvertedFeature f;
            f.table = tableFor(geometry->type());
            f.geometry = geometry->ToWkb();
            // Feature ids are unique only within a layer: feature 17 of layer roads becomes
            // roads/17 when the file has several layers, else just 17.
            f.externalId = (layers > 1 ? layerName + L"/" : L"") + std::to_wstring(OGR_F_GetFID(feature));
            for (int k = 0; k < OGR_FD_GetFieldCount(defn); ++k) {
                if (!OGR_F_IsFieldSetAndNotNull(feature, k)) {
                    continue;
                }
                OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, k);
                const std::wstring name = kvo::U2W(OGR_Fld_GetNameRef(field));
                const std::wstring lower = kvo::StringUtils::ToLower(name);
                // Matched without regard to case; if several fields match, the last one with a
                // value wins.
                if (lower == L"name") {
                    f.name = kvo::U2W(OGR_F_GetFieldAsString(feature, k));
                } else if (lower == L"description") {
                    f.description = kvo::U2W(OGR_F_GetFieldAsString(feature, k));
                } else if (OGR_Fld_GetType(field) == OFTInteger || OGR_Fld_GetType(field) == OFTInteger64) {
                    f.attributes.emplace_back(
                        name, fdo::Value(static_cast<int64_t>(OGR_F_GetFieldAsInteger64(feature, k))));
                } else if (OGR_Fld_GetType(field) == OFTReal) {
                    f.attributes.emplace_back(name, fdo::Value(OGR_F_GetFieldAsDouble(feature, k)));
                } else {
                    f.attributes.emplace_back(name, fdo::Value(kvo::U2W(OGR_F_GetFieldAsString(feature, k))));
                }
            }
            // f holds its own copies by now, and freeing the feature before the write leaves
            // nothing to free when a failed write ends the loop.
            OGR_F_Destroy(feature);
            ok = writer.write(f);
            ++written;
            if (!ok) {
                break;
            }
        }
    }
    // With ok false, finish is not called, so nothing is committed and abort rolls back.
    if (!ok || !writer.finish()) {
        writer.abort();
        return false;
    }
    if (skipped > 0) {
        log.warn(std::to_string(skipped) + " features without geometry were left out.");
    }
    if (!writer.moveTo(destination)) {
        return false;
    }
    log.info("Converted " + std::to_string(written) + " features into " + kvo::W2U(destination));
    return true;
}

} // namespace fme
