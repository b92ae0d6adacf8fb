// Imports a polygon Shapefile of N features with 10 attributes (made here with GDAL) into a
// new model, then re-imports it unchanged; runs `ogr2ogr -f SQLite` on the same file in the
// same run and prints the ratios and the peak memory after each step.
//
// Usage: bench_vector_import [features=200000] [work folder=a temporary one]
// Targets: first import within 2x of ogr2ogr, unchanged re-import no slower than the first.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"
#include "core_api/Import/DefaultPropertyMapping.h"
#include "core_api/Import/FdoDataImportConfig.h"
#include "core_api/Import/FdoDataProvider.h"
#include "core_api/Import/PropertyMappingRegistry.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool writeShapefile(const std::string& path, int n)
{
    GDALAllRegister();
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds) {
        return false;
    }
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32632);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "parcels", srs, wkbPolygon, nullptr);
    OSRRelease(srs);
    for (int f = 0; f < 10; ++f) {
        OGRFieldDefnH d = OGR_Fld_Create(("attr" + std::to_string(f)).c_str(), f % 2 ? OFTReal : OFTString);
        OGR_L_CreateField(layer, d, TRUE);
        OGR_Fld_Destroy(d);
    }
    bool ok = OGR_L_StartTransaction(layer) == OGRERR_NONE;
    for (int i = 0; i < n; ++i) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        for (int f = 0; f < 10; ++f) {
            if (f % 2) {
                OGR_F_SetFieldDouble(feature, f, i * 0.5 + f);
            } else {
                OGR_F_SetFieldString(feature, f, ("value " + std::to_string(i % 997)).c_str());
            }
        }
        const double x = 500000 + (i % 500) * 20.0, y = 5000000 + (i / 500) * 20.0;
        OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
        OGR_G_AddPoint_2D(ring, x, y);
        OGR_G_AddPoint_2D(ring, x, y + 10);
        OGR_G_AddPoint_2D(ring, x + 10, y + 10);
        OGR_G_AddPoint_2D(ring, x + 10, y);
        OGR_G_AddPoint_2D(ring, x, y);
        OGRGeometryH poly = OGR_G_CreateGeometry(wkbPolygon);
        OGR_G_AddGeometryDirectly(poly, ring);
        OGR_F_SetGeometryDirectly(feature, poly);
        ok = ok && OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
    }
    ok = ok && OGR_L_CommitTransaction(layer) == OGRERR_NONE;
    GDALClose(ds);
    return ok;
}

struct Sink : kvo::IEnumerate<std::shared_ptr<kvo::api::DataImportConfig>>
{
    bool operator()(std::shared_ptr<kvo::api::DataImportConfig> c) override
    {
        config = std::static_pointer_cast<kvo::api::FdoDataImportConfig>(c);
        return false;
    }
    std::shared_ptr<kvo::api::FdoDataImportConfig> config;
};

struct Quiet : kvo::IEnumerate<const wchar_t*>
{
    bool operator()(const wchar_t*) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir tmp;
    const std::string dir = argc > 2 ? std::string(argv[2]) : tmp.path().toStdString();
    const std::string shp = dir + "/parcels.shp";
    std::cout << "features: " << n << "\n";
    double t = now();
    if (!writeShapefile(shp, n)) {
        std::cerr << "cannot write " << shp << "\n";
        return 1;
    }
    std::cout << "shapefile written in " << now() - t << " s\n";

    // ogr2ogr into SQLite: the reference.
    const std::string out = dir + "/reference.sqlite";
    std::remove(out.c_str());
    t = now();
    const std::string command = "ogr2ogr -f SQLite '" + out + "' '" + shp + "' > /dev/null 2>&1";
    const int rc = std::system(command.c_str());
    const double reference = now() - t;
    std::cout << "ogr2ogr -f SQLite: " << reference << " s" << (rc ? " (failed)" : "") << "\n";

    kvo::api::CoreCityModelManager manager;
    const std::wstring users = kvo::U2W(dir) + L"/users/";
    const std::wstring resources = kvo::U2W(dir) + L"/resources/";
    kvo::File::CheckCreateDirectory(users);
    kvo::File::CheckCreateDirectory(resources + L"assets");
    kvo::File::CheckCreateDirectory(resources + L"styles");
    std::FILE* style = std::fopen(kvo::W2U(resources + L"styles/default.style").c_str(), "w");
    if (style) {
        std::fputs("{}", style);
        std::fclose(style);
    }
    manager.setUserDataFolder(users.c_str());
    manager.setResourceDataFolder(resources.c_str());
    kvo::api::NewCityModelConfig config;
    config.name = L"Bench";
    config.modelCSCode = L"UTM84-32N";
    auto model = manager.newCityModel(config, (users + L"Bench.sqlite").c_str());
    if (!model) {
        std::cerr << "cannot make the model\n";
        return 1;
    }
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);

    kvo::api::FdoFileDataProvider provider(L"OSGeo.SHP");
    Sink sink;
    Quiet quiet;
    provider.fileConnect(model.get(), sink, kvo::U2W(shp).c_str(), quiet);
    if (!sink.config) {
        std::cerr << "no configuration\n";
        return 1;
    }
    auto& c = *sink.config;
    c.targetClassName = L"Buildings";
    c.propertyMappings[L"RoofHeight"] = kvo::api::FdoDataImportConfig::SrcExpr(L"attr1", kvo::Unit::Meter);
    c.propertyMappings[L"ModelUri"] = kvo::api::FdoDataImportConfig::SrcExpr(L"attr0");
    std::cout << "peak memory before import: " << peakKb() / 1024 << " MB\n";

    uint64_t inserted = 0, updated = 0, removed = 0;
    t = now();
    bool ok = c.import(nullptr, &inserted, &updated, &removed, true);
    const double first = now() - t;
    std::cout << "first import: " << first << " s, inserted " << inserted << (ok ? "" : " (failed)")
              << ", peak memory " << peakKb() / 1024 << " MB\n";

    inserted = updated = removed = 0;
    t = now();
    ok = c.import(nullptr, &inserted, &updated, &removed, true);
    const double again = now() - t;
    std::cout << "unchanged re-import: " << again << " s, updated " << updated << ", inserted " << inserted
              << ", removed " << removed << (ok ? "" : " (failed)") << ", peak memory " << peakKb() / 1024
              << " MB\n";

    std::cout << "ratio first import / ogr2ogr: " << first / reference << " (target <= 2)\n";
    std::cout << "ratio re-import / first import: " << again / first << " (target <= 1)\n";
    return 0;
}
