// Imports a polygon Shapefile of N features with 10 attributes in UTM zone 32N (made here with
// GDAL) into a new model in the same system, then re-imports it unchanged; then imports the same
// file into a model in longitude and latitude (every vertex through PROJ). Runs `ogr2ogr -f
// SQLite` (and with `-t_srs EPSG:4326`) on the same file in the same run and prints the ratios
// and the peak memory after each step.
//
// Usage: bench_vector_import [features, default 20,000 and then 200,000] [work folder=a temporary one]
// Goals: first import within 0.7x of ogr2ogr at both sizes, an unchanged re-import within a tenth
// of the first import; import into longitude and latitude within 2x of ogr2ogr -t_srs.

#include "bench/BenchGoal.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/FdoDataImportConfig.h"
#include "core_api/Import/Vector/FdoDataProvider.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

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

// Seconds that ogr2ogr takes to write the Shapefile into a new SQLite file; NaN when it fails.
double timeOgr2ogr(const std::string& out, const std::string& shp, const std::string& options)
{
    std::remove(out.c_str());
    const double t = now();
    const std::string command =
        "ogr2ogr -f SQLite " + options + " '" + out + "' '" + shp + "' > /dev/null 2>&1";
    const int rc = std::system(command.c_str());
    return rc == 0 ? now() - t : std::nan("");
}

int measure(int n, const std::string& dir)
{
    const std::string shp = dir + "/parcels.shp";
    std::cout << "features: " << n << "\n";
    double t = now();
    if (!writeShapefile(shp, n)) {
        std::cerr << "cannot write " << shp << "\n";
        return 1;
    }
    std::cout << "shapefile written in " << now() - t << " s\n";

    // ogr2ogr into SQLite: the references.
    const double reference = timeOgr2ogr(dir + "/reference.sqlite", shp, "");
    std::cout << "ogr2ogr -f SQLite: " << reference << " s\n";
    const double referenceLonLat = timeOgr2ogr(dir + "/reference-lonlat.sqlite", shp, "-t_srs EPSG:4326");
    std::cout << "ogr2ogr -f SQLite -t_srs EPSG:4326: " << referenceLonLat << " s\n";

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
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    // A new model in a coordinate system and the configuration of the Shapefile for it.
    auto prepare = [&](const wchar_t* name, const wchar_t* code) {
        kvo::api::NewCityModelConfig config;
        config.name = name;
        config.modelCSCode = code;
        auto model = manager.newCityModel(config, (users + name + L".sqlite").c_str());
        std::shared_ptr<kvo::api::FdoDataImportConfig> found;
        auto sink = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>(
            [&found](std::shared_ptr<kvo::api::DataImportConfig> c) {
                found = std::static_pointer_cast<kvo::api::FdoDataImportConfig>(c);
                return false;
            });
        auto quiet = kvo::enumerateWith<const wchar_t*>([](const wchar_t*) {});
        if (model) {
            kvo::api::FdoFileDataProvider(L"OSGeo.SHP")
                .fileConnect(model.get(), sink, kvo::U2W(shp).c_str(), quiet);
        }
        if (found) {
            auto& c = *found;
            c.targetClassName = L"Buildings";
            c.propertyMappings[L"RoofHeight"] =
                kvo::api::FdoDataImportConfig::SrcExpr(L"attr1", kvo::Unit::Meter);
            c.propertyMappings[L"ModelUri"] = kvo::api::FdoDataImportConfig::SrcExpr(L"attr0");
        }
        return std::make_pair(model, found);
    };
    auto [model, config] = prepare(L"Bench", L"UTM84-32N");
    if (!config) {
        std::cerr << "cannot make the model or its configuration\n";
        return 1;
    }
    auto& c = *config;
    std::cout << "peak memory before import: " << peakKb() / 1024 << " MB\n";

    uint64_t inserted = 0, updated = 0, removed = 0;
    t = now();
    bool ok = c.import(nullptr, &inserted, &updated, &removed, true);
    const double first = now() - t;
    std::cout << "first import: " << first << " s, inserted " << inserted << (ok ? "" : " (failed)")
              << ", peak memory " << peakKb() / 1024 << " MB\n";

    // The median of three: a re-import is short enough for a loaded machine's pauses to decide a
    // single run.
    std::vector<double> agains;
    for (int run = 0; run < 3; ++run) {
        inserted = updated = removed = 0;
        t = now();
        ok = c.import(nullptr, &inserted, &updated, &removed, true);
        agains.push_back(now() - t);
        std::cout << "unchanged re-import: " << agains.back() << " s, updated " << updated << ", inserted "
                  << inserted << ", removed " << removed << (ok ? "" : " (failed)") << ", peak memory "
                  << peakKb() / 1024 << " MB\n";
    }
    std::sort(agains.begin(), agains.end());
    const double again = agains[1];

    // The same polygons into a model in longitude and latitude.
    model.reset();
    config.reset();
    auto [lonLatModel, lonLat] = prepare(L"BenchLonLat", L"LL84");
    if (!lonLat) {
        std::cerr << "cannot make the longitude/latitude model or its configuration\n";
        return 1;
    }
    inserted = updated = removed = 0;
    t = now();
    ok = lonLat->import(nullptr, &inserted, &updated, &removed, true);
    const double projected = now() - t;
    std::cout << "import into longitude/latitude: " << projected << " s, inserted " << inserted
              << (ok ? "" : " (failed)") << ", peak memory " << peakKb() / 1024 << " MB\n";

    const std::string size = ymrbench::countText(n) + " polygons";
    ymrbench::reportGoal("vector_import", "first import", size, ymrbench::secondsText(first),
                         "ogr2ogr -f SQLite " + ymrbench::secondsText(reference), first / reference,
                         "<=", 0.7, "x");
    ymrbench::reportGoal("vector_import", "unchanged re-import, share of the first", size,
                         ymrbench::secondsText(again), "first import " + ymrbench::secondsText(first),
                         again / first, "<=", 0.1, "");
    ymrbench::reportGoal("vector_import", "import into longitude/latitude", size,
                         ymrbench::secondsText(projected),
                         "ogr2ogr -t_srs " + ymrbench::secondsText(referenceLonLat),
                         projected / referenceLonLat, "<=", 2, "x");
    std::cout << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    for (const int n : {20000, 200000}) {
        if (only > 0 && n != 20000) {
            break;
        }
        QTemporaryDir tmp;
        const std::string dir = argc > 2 ? std::string(argv[2]) : tmp.path().toStdString();
        if (measure(only > 0 ? only : n, dir) != 0) {
            return 1;
        }
    }
    return 0;
}
