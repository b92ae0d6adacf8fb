// Raster files made with GDAL become configurations: kind by bands and depth, names, mosaic
// groups, and a message for each file that cannot be imported.

#include "RasterFixture.h"

#include "support/TiffPatch.h"

#include "core_api/Import/DataProviderRegistry.h"

#include <filesystem>
#include <fstream>

using namespace ymrtest;
using kvo::api::RasterDataProvider;

// Follows raster files from their extensions to the configurations the provider makes of them. The
// first test needs no files and compares the provider's lists with what the registry offers. The
// others write small GeoTIFFs through the fixture and pass their paths to connect(), which returns
// the configurations and collects messages. They check in turn single files, tiles that belong
// together and files that cannot be fully used.
TEST(RasterDataProvider, ExtensionLists)
{
    std::vector<std::wstring> all, images;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> intoAll(all), intoImages(images);
    RasterDataProvider().getExtensions(intoAll);
    // The second argument narrows the list to image extensions, 16 of the 26.
    RasterDataProvider::GetExtensions(intoImages, true);
    EXPECT_EQ(all.size(), 26u);
    EXPECT_EQ(images.size(), 16u);
    EXPECT_EQ(all.front(), L".adf");
    EXPECT_EQ(all[10], L".doq");
    // The test for textures takes the extension literally, with its dot and in lower case, so
    // callers have to bring it into that form first.
    for (auto [ext, image] : {std::pair{L".png", true},
                              {L".gz", true},
                              {L".tif", true},
                              {L".cog", true},
                              {L".asc", false},
                              {L".PNG", false},
                              {L"png", false},
                              {L"", false}}) {
        EXPECT_EQ(RasterDataProvider::IsTextureExtension(ext), image) << kvo::W2U(ext);
    }
    // The registry offers the raster provider for its extensions, after the OGR provider.
    struct Names : kvo::IEnumerate<std::shared_ptr<kvo::api::IDataProvider>>
    {
        std::vector<std::wstring> names;
        bool operator()(std::shared_ptr<kvo::api::IDataProvider> p) override
        {
            names.push_back(p->getName());
            return true;
        }
    } tif, vrt;
    kvo::api::DataProviderRegistry::Instance().Enumerate(L".tif", tif);
    kvo::api::DataProviderRegistry::Instance().Enumerate(L".vrt", vrt);
    // Raster is alone for .tif, whereas for .vrt only its last place is checked, since others come
    // before it.
    EXPECT_EQ(tif.names, std::vector<std::wstring>{L"Raster"});
    EXPECT_EQ(vrt.names.back(), L"Raster");
}

TEST_F(RasterFixture, EachFileBecomesAHeightOrTextureConfiguration)
{
    // A band is alpha only when GDAL says so (ALPHA=YES marks the last band of a TIFF as alpha).
    struct Case
    {
        const char* name;
        int bands;
        GDALDataType type;
        std::vector<std::string> options;
        const wchar_t* target;
        int colorMode, alphaBand;
        bool clip;
    } cases[] = {
        {"rgb.tif", 3, GDT_Byte, {}, L"TerrainTextures", 3, 3, true},
        {"dem.tif", 1, GDT_Float32, {}, L"TerrainSurfaces", 1, 3, false},
        {"dem16.tif", 1, GDT_Int16, {}, L"TerrainSurfaces", 1, 3, false},
        {"gray.tif", 1, GDT_Byte, {}, L"TerrainTextures", 1, 3, true},
        {"grayalpha.tif", 2, GDT_Byte, {"ALPHA=YES"}, L"TerrainTextures", 2, 1, true},
        {"graynir.tif", 2, GDT_Byte, {}, L"TerrainTextures", 1, 3, true},
        {"rgba.tif", 4, GDT_Byte, {"PHOTOMETRIC=RGB", "ALPHA=YES"}, L"TerrainTextures", 4, 3, true},
        {"rgbnir.tif", 4, GDT_Byte, {"PHOTOMETRIC=RGB"}, L"TerrainTextures", 3, 3, true},
        {"five.tif", 5, GDT_UInt16, {}, L"TerrainTextures", 3, 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rastertest::Raster r = utm(8, 8, k.bands, k.type);
        r.options = k.options;
        ASSERT_TRUE(rastertest::writeGeoTiff(path(k.name), r));
        RasterMessages messages;
        auto configs = connect({path(k.name)}, &messages);
        ASSERT_EQ(configs.size(), 1u);
        auto c = configs.front();
        EXPECT_EQ(c->name, kvo::U2W(k.name));
        EXPECT_EQ(c->connectionString, kvo::U2W(path(k.name)));
        EXPECT_EQ(c->targetClassName, k.target);
        EXPECT_EQ(c->colorMode, k.colorMode);
        EXPECT_EQ(c->alphaBand, k.alphaBand);
        EXPECT_EQ(c->clipToModelExtent, k.clip);
        // Every band is described, also those the colour mode leaves unused: five for five.tif,
        // which shows three.
        EXPECT_EQ(c->bandDescriptions.size(), size_t(k.bands));
        EXPECT_EQ(c->sourceCoordSys, L"UTM84-32N");
        EXPECT_EQ(std::wstring(c->providerGuid()), L"KVO_RASTER_CFG");
        EXPECT_TRUE(c->isComplete());
        // A band that could have been alpha and is not is named.
        const bool spare = (k.colorMode == 1 || k.colorMode == 3) && k.bands > (k.colorMode == 1 ? 1 : 3);
        // The hint is looked for in the last message only, so others may come before it; the check
        // for an empty list protects back(). It is due for the second band of graynir.tif and the
        // fourth of rgbnir.tif, but not for grayalpha.tif, whose second band is used.
        const bool named = !messages.messages.empty() &&
                           messages.messages.back().find(L"no further band is alpha") != std::wstring::npos;
        EXPECT_EQ(named, spare);
    }
}

TEST_F(RasterFixture, TilesOfOneMosaicBecomeOneConfigurationPerGroup)
{
    // The folder's name matters: a mosaic of several files is named after it, not after a tile.
    std::filesystem::create_directories(path("tiles"));
    // Writes one tile with its corner at x, y and returns its path. EXPECT is used because the
    // lambda returns a value.
    auto at = [this](const char* name, double x, double y, int bands, GDALDataType type) {
        rastertest::Raster r = utm(10, 10, bands, type);
        r.originX = x, r.originY = y;
        EXPECT_TRUE(rastertest::writeGeoTiff(path(name), r));
        return path(name);
    };
    // The two tiles differ only in x, by 10, and agree in band count and depth, which makes them
    // one group.
    const std::string west = at("tiles/w.tif", 500000, 5000000, 1, GDT_Float32);
    const std::string east = at("tiles/e.tif", 500010, 5000000, 1, GDT_Float32);
    auto one = connect({west, east});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->name, L"tiles");
    EXPECT_EQ(one[0]->connectionString, kvo::U2W(west + ";" + east));
    EXPECT_EQ(one[0]->targetClassName, L"TerrainSurfaces");

    const std::string photo = at("tiles/photo.tif", 500000, 5000000, 3, GDT_Byte);
    // The photo is queued between the height tiles and has the same corner as the west one, so
    // neither order nor place explains the split: its bands and type do. Groups keep the order of
    // their first file, and numbers are added to the name only when there is more than one group.
    auto two = connect({west, photo, east});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->name, L"tiles (1)");
    EXPECT_EQ(two[0]->connectionString, kvo::U2W(west + ";" + east));
    EXPECT_EQ(two[1]->name, L"tiles (2)");
    EXPECT_EQ(two[1]->targetClassName, L"TerrainTextures");
}

TEST_F(RasterFixture, FilesThatCannotBeImportedSayWhyAndMakeNothing)
{
    // Plain text under a raster extension. The temporary stream closes at once, so the file is
    // complete when it is read.
    std::ofstream(path("notes.tif")) << "no pixels here\n";
    rastertest::Raster loose = utm(8, 8, 1, GDT_Float32);
    loose.georeferenced = false;
    ASSERT_TRUE(rastertest::writeGeoTiff(path("loose.tif"), loose));
    // This one has a position but no coordinate system, unlike the one before, which has no
    // position at all.
    rastertest::Raster nowhere = utm(8, 8, 1, GDT_Float32);
    nowhere.epsg = 0;
    ASSERT_TRUE(rastertest::writeGeoTiff(path("nowhere.tif"), nowhere));
    // A message does not always mean refusal: the raster without a coordinate system is reported
    // and still gives one configuration, while the other three give none.
    struct Case
    {
        const char* file;
        const char* says;
        size_t configs;
    } cases[] = {
        {"notes.tif", "Generic error loading file: ", 0},
        {"missing.tif", "Generic error loading file: ", 0},
        {"loose.tif", "Raster is not geo-referenced.", 0},
        {"nowhere.tif", "names no coordinate system", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        RasterMessages messages;
        auto configs = connect({path(k.file)}, &messages);
        EXPECT_EQ(configs.size(), k.configs);
        // Exactly one message per file, and it must exist before the lines below read it.
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(kvo::W2U(messages.messages[0]).find(k.says), std::string::npos)
            << kvo::W2U(messages.messages[0]);
        // The message has to name the file too, so that it can be told apart when many are
        // imported together.
        EXPECT_NE(kvo::W2U(messages.messages[0]).find(k.file), std::string::npos);
    }
}
