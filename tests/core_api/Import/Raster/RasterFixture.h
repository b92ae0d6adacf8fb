#pragma once
// A model in UTM zone 32N, rasters written with GDAL in the test folder, and helpers that
// connect them through the raster provider, import them and read the tile rows back.

#include "support/CoreModelFixture.h"
#include "support/RasterFixtures.h"

#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/Import/Raster/RasterDataProvider.h"

#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainBase.h"

#include <vector>

namespace ymrtest {

struct RasterConfigs : kvo::IEnumerate<std::shared_ptr<kvo::api::DataImportConfig>>
{
    bool operator()(std::shared_ptr<kvo::api::DataImportConfig> c) override
    {
        configs.push_back(std::static_pointer_cast<kvo::api::RasterDataImportConfig>(c));
        return true;
    }
    std::vector<std::shared_ptr<kvo::api::RasterDataImportConfig>> configs;
};

struct RasterMessages : kvo::IEnumerate<const wchar_t*>
{
    bool operator()(const wchar_t* m) override
    {
        messages.emplace_back(m ? m : L"");
        return true;
    }
    std::vector<std::wstring> messages;
};

// One row of a terrain class.
struct TileRow
{
    std::wstring uri;
    int64_t cellsX = 0, cellsY = 0, triangles = 0;
    double minZ = 0, maxZ = 0;
    ymr::Mat3d orientation;
    ymr::BBox2d box;
};

class RasterFixture : public ModelFixture
{
protected:
    // UTM 32N: easting 500000, northing 5000000 lies in it.
    static constexpr int kEpsg = 32632;

    void SetUp() override
    {
        ModelFixture::SetUp();
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = L"UTM84-32N";
        model = createModel(L"Town", config);
        ASSERT_TRUE(model);
    }

    std::string path(const std::string& name) const { return kvo::W2U(root) + name; }

    // A raster in UTM 32N with its upper left corner at (500000, 5000000) and 1 m cells.
    static rastertest::Raster utm(int width, int height, int bands, GDALDataType type)
    {
        rastertest::Raster r;
        r.width = width;
        r.height = height;
        r.bands = bands;
        r.type = type;
        r.originX = 500000;
        r.originY = 5000000;
        r.epsg = kEpsg;
        return r;
    }

    std::vector<std::shared_ptr<kvo::api::RasterDataImportConfig>>
    connect(const std::vector<std::string>& files, RasterMessages* messages = nullptr)
    {
        std::vector<std::wstring> paths;
        for (const auto& f : files) {
            paths.push_back(kvo::U2W(f));
        }
        RasterConfigs list;
        RasterMessages own;
        kvo::api::RasterDataProvider().filesConnect(model.get(), list, paths, messages ? *messages : own);
        return list.configs;
    }

    // The one configuration a file gives.
    std::shared_ptr<kvo::api::RasterDataImportConfig> connectOne(const std::string& file)
    {
        auto configs = connect({file});
        EXPECT_EQ(configs.size(), 1u);
        return configs.empty() ? nullptr : configs.front();
    }

    std::vector<TileRow> tiles(const std::wstring& className)
    {
        std::vector<TileRow> out;
        kvo::TerrainBase o(model->Db(), className);
        o.querySequential();
        while (o.readNext()) {
            TileRow t;
            t.uri = o.getUri();
            t.cellsX = o.getInt(kvo::TerrainBase::_CellsX());
            t.cellsY = o.getInt(kvo::TerrainBase::_CellsY());
            t.orientation = o.getCellOrientation();
            if (className == L"TerrainSurfaces") {
                t.triangles = o.getInt(L"NumberOfTriangles");
                t.minZ = o.getDouble(L"MinZ");
                t.maxZ = o.getDouble(L"MaxZ");
            }
            if (auto g = o.getGeometry()) {
                t.box = g->GetBBox2d();
            }
            out.push_back(t);
        }
        o.endQuery();
        return out;
    }

    // The absolute path of a file named by a row's uri.
    std::string resource(const std::wstring& uri) const
    {
        return kvo::W2U(model->Db()->FilesPath() + uri.substr(1));
    }

    kvo::api::CoreCityModelPtr model;
};

} // namespace ymrtest
