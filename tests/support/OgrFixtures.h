/*
 * Turns plain layer descriptions into a vector dataset on disk. A feature's values match its
 * layer's fields by position. For each layer, write creates the layer, then its fields, then its
 * features, because a feature is built from the layer's definition and needs the fields in place.
 */
#pragma once
// Vector files written by the tests with GDAL itself: Shapefiles, GeoPackages, GeoJSON.

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <string>
#include <vector>

namespace ogrtest {

struct Field
{
    std::string name;
    OGRFieldType type;
};

struct Feature
{
    std::string wkt;                 // empty: no geometry
    std::vector<std::string> values; // one per field, "" leaves the field null
};

struct Layer
{
    std::string name;
    int epsg = 0; // 0: no coordinate system
    OGRwkbGeometryType type = wkbUnknown;
    std::vector<Field> fields;
    std::vector<Feature> features;
};

// Writes the layers into a new dataset of the driver at path; false on any failure.
// options: dataset creation options ("SPATIALITE=YES").
inline bool write(const std::string& path, const char* driverName, const std::vector<Layer>& layers,
                  const std::vector<std::string>& options = {})
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (!driver) {
        return false;
    }
    std::vector<const char*> list;
    for (const std::string& o : options) {
        list.push_back(o.c_str());
    }
    // GDAL reads options up to a null pointer; the entries borrow their text from options.
    list.push_back(nullptr);
    // Zero size, zero bands and no pixel type ask for a vector dataset.
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, const_cast<char**>(list.data()));
    if (!ds) {
        return false;
    }
    bool ok = true;
    for (const Layer& l : layers) {
        OGRSpatialReferenceH srs = nullptr;
        if (l.epsg) {
            srs = OSRNewSpatialReference(nullptr);
            OSRImportFromEPSG(srs, l.epsg);
            // Keeps WKT as x y whatever axis order the authority defines: with EPSG 4326, "POINT
            // (13 47)" means longitude 13, latitude 47.
            OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        }
        OGRLayerH layer = GDALDatasetCreateLayer(ds, l.name.c_str(), srs, l.type, nullptr);
        if (srs) {
            OSRRelease(srs);
        }
        if (!layer) {
            ok = false;
            // Leaves the loop instead of returning, so the dataset is still closed.
            break;
        }
        for (const Field& f : l.fields) {
            OGRFieldDefnH defn = OGR_Fld_Create(f.name.c_str(), f.type);
            OGR_L_CreateField(layer, defn, TRUE);
            OGR_Fld_Destroy(defn);
        }
        for (const Feature& f : l.features) {
            OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
            for (size_t i = 0; i < f.values.size(); ++i) {
                if (!f.values[i].empty()) {
                    // OGR converts the text to the field's type: "12" in an integer field is
                    // stored as 12.
                    OGR_F_SetFieldString(feature, static_cast<int>(i), f.values[i].c_str());
                }
            }
            if (!f.wkt.empty()) {
                OGRGeometryH g = nullptr;
                // The parser moves this pointer past the text it reads, so it needs a variable of
                // its own.
                char* text = const_cast<char*>(f.wkt.c_str());
                OGR_G_CreateFromWkt(&text, nullptr, &g);
                // The feature takes ownership of g, so g must not be destroyed separately.
                OGR_F_SetGeometryDirectly(feature, g);
            }
            // After one failure ok stays false and later features are not written, but each handle
            // is still freed.
            ok = ok && OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
            OGR_F_Destroy(feature);
        }
    }
    // Closing flushes pending data; the file isn't complete before this.
    GDALClose(ds);
    return ok;
}

} // namespace ogrtest
