// Model exchange files: provider, configuration defaults, and the import of features with models
// and textures, corridors with render regions, and terrain surfaces.

#include "QmxFiles.h"
#include "core_api/Import/Vector/VectorFixture.h"

#include "core_api/Import/ModelExchange/KvoicDataImportConfig.h"
#include "core_api/Import/ModelExchange/KvoicDataImporter.h"
#include "core_api/Import/ModelExchange/KvoicDataProvider.h"
#include "core_api/Import/ModelExchange/ResourceFileWriter.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_Tin/TinSurface.h"
#include "support/ModelFiles.h"

#include <QDirIterator>

using namespace ymrtest;
using kvo::api::KvoicDataImportConfig;

namespace {

// Writes small exchange files into the test folder, connects them through the provider and hands
// the tests the configuration of one table. A test then imports that configuration and reads back
// the rows, the resource files, the notes and the log. The helpers build on one another: table
// goes through connectQmx, and resolve turns the paths found in rows into paths on disk. The
// model, the log and the root folder are declared outside this class.
class KvoicImport : public VectorFixture
{
protected:
    // fileConnect hands over its configurations through a callback that fills the local vector, so
    // the result is complete once the call returns. Messages go to the caller's list, or to a
    // local one that is dropped when the caller passes none.
    std::vector<std::shared_ptr<KvoicDataImportConfig>> connectQmx(const std::wstring& file,
                                                                   MessageList* messages = nullptr)
    {
        kvo::api::KvoicDataProvider provider;
        std::vector<std::shared_ptr<KvoicDataImportConfig>> configs;
        auto list = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>(
            [&configs](std::shared_ptr<kvo::api::DataImportConfig> c) {
                configs.push_back(std::dynamic_pointer_cast<KvoicDataImportConfig>(c));
            });
        MessageList own;
        provider.fileConnect(model.get(), list, file.c_str(), messages ? *messages : own);
        return configs;
    }
    // Matches the source table name, such as BUILDINGS, and not the display name "town -
    // BUILDINGS". Each call connects the file again, so two calls give two separate
    // configurations. When there is no match the test is marked as failed and null comes back,
    // which is why most callers assert the result before using it.
    std::shared_ptr<KvoicDataImportConfig> table(const std::wstring& file, const std::wstring& name)
    {
        for (auto& c : connectQmx(file)) {
            if (c->sourceFdoFeatureClassName == name) {
                return c;
            }
        }
        ADD_FAILURE() << "no configuration for " << kvo::W2U(name);
        return nullptr;
    }
    // The absolute path of a model-relative resource path.
    std::wstring resolve(const std::wstring& uri)
    {
        // Resource paths in rows start with a slash, which is cut here because the lookup takes a
        // relative path. The path must not be empty: substr(1) throws on an empty string, so rows
        // without a model must not be passed in.
        return model->Db()->ResolveInternalResourcePath(uri.substr(1));
    }
    // Gives a closed ring of five points, the first repeated at the end, with every corner at
    // height z. std::to_wstring writes six decimals, which is enough for the steps of 0.001
    // degrees in the height range test.
    std::wstring box(double x0, double y0, double x1, double y1, double z = 0)
    {
        auto p = [z](double x, double y) {
            return std::to_wstring(x) + L" " + std::to_wstring(y) + L" " + std::to_wstring(z);
        };
        return L"POLYGON Z ((" + p(x0, y0) + L", " + p(x1, y0) + L", " + p(x1, y1) + L", " + p(x0, y1) +
               L", " + p(x0, y0) + L"))";
    }
    // Goes through a scratch file that each call overwrites, and returns its text. The text
    // carries the names house.mtl and brick.png, which tie the model to the material text and the
    // texture stored beside it in the exchange file.
    std::string objText(double size)
    {
        writeBoxObj(root + L"tmp.obj", 0, 0, 0, size, size, size, "house.mtl", "brick.png");
        return fileText(root + L"tmp.obj");
    }

    // A file with a bit of everything; its path.
    std::wstring writeTown()
    {
        const std::wstring path = root + L"town.qmx";
        QmxFile f(path);
        const auto png = pngBytes();
        f.texture(L"brick.png", png);
        f.texture(L"walls/stone.png", png);
        f.texture(L"bad.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
        // Both names climb above the resource folder; the second enters walls and then goes up two
        // levels, ending one above the start. The buildings test expects an error for each and no
        // file.
        for (const wchar_t* evil : {L"../evil.png", L"walls/../../evil.png"}) {
            f.texture(evil, png);
        }
        // Paths of the writer's machine: stored under their file names.
        f.texture(L"C:\\tex\\wood.png", png);
        f.texture(L"/tmp/abs.png", png);
        f.texture(L"walls\\slate.png", png);
        f.texture(L"D:\\other\\wood.png", png); // the file name of C:\tex\wood.png again
        f.model(L"house.obj", objText(6), "newmtl skin\nKd 1 0 0\nmap_Kd brick.png\n");
        kvo::SffFile ready;
        // One triangle with three default vertices. The next two lines move the second corner
        // along x and the third along y; without them the corners would coincide.
        ready.meshes.push_back({0, {{}, {}, {}}, {0, 1, 2}});
        ready.meshes[0].vertices[1].position[0] = 1;
        ready.meshes[0].vertices[2].position[1] = 1;
        f.model(L"ready.sff", ready.toBytes());
        // The lambda runs at once: it writes the box to disk and returns its text. The box
        // measures 40 by 4 by 40 and has its middle at the origin on the first and third axes.
        f.model(L"hill.obj", [&] {
            writeBoxObj(root + L"hill.obj", -20, 0, -20, 20, 4, 20);
            return fileText(root + L"hill.obj");
        }());

        // Sixteen numbers, row by row. The import is expected to store this identity as an empty
        // ModelTransform, while the transform of b2 below, with its shift in the fourth and eighth
        // numbers, is stored as written.
        const fdo::Value identity(L"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1");
        f.feature(L"BUILDINGS", box(500000, 5400000, 500010, 5400010),
                  {{L"EXTERNAL_ID", fdo::Value(L"b1")},
                   {L"MODEL_URI", fdo::Value(L"house.obj")},
                   {L"MODEL_XFORM", identity},
                   {L"ROOFHEIGHT", fdo::Value(7.5)},
                   {L"NAME", fdo::Value(L"One")}});
        f.feature(L"BUILDINGS", box(500020, 5400000, 500030, 5400010),
                  {{L"EXTERNAL_ID", fdo::Value(L"b2")},
                   {L"MODEL_URI", fdo::Value(L"house.obj")},
                   {L"MODEL_XFORM", fdo::Value(L"1,0,0,500020,0,1,0,5400000,0,0,1,0,0,0,0,1")}});
        // No model of this name is put into the file. The row is still expected to be imported,
        // with an empty ModelUri and an error in the log.
        f.feature(L"BUILDINGS", box(500040, 5400000, 500050, 5400010),
                  {{L"EXTERNAL_ID", fdo::Value(L"b3")}, {L"MODEL_URI", fdo::Value(L"missing.obj")}});
        // This model is in the target format already, so it should keep its name, whereas
        // house.obj becomes house.sff.
        f.feature(L"BUILDINGS", box(500060, 5400000, 500070, 5400010),
                  {{L"EXTERNAL_ID", fdo::Value(L"b4")}, {L"MODEL_URI", fdo::Value(L"ready.sff")}});

        // The material gives the texture under a folder that the stored texture does not have. The
        // style is expected to name brick.png in the resource folder, so the link rests on the
        // file name.
        const int64_t textured = f.material(L"textures\\brick.png", L"", 1);
        // Colour parts run from 0 to 1 and come out as whole numbers up to 255: 1,0.5,0 is
        // expected as 255,127,0,255, because 0.5 * 255 = 127.5 loses its fraction.
        const int64_t orange = f.material(L"", L"1,0.5,0", 1);
        f.feature(L"ROADS", L"LINESTRING (500000 5400100, 500100 5400100)",
                  {{L"EXTERNAL_ID", fdo::Value(L"road1")}});
        // A corridor without an external ID, to which no region could refer. It is expected to be
        // logged and skipped, so the three roads of this file give two rows.
        f.feature(L"ROADS", L"LINESTRING (500000 5400200, 500100 5400200)");
        // This ID is acceptable for a row but not as the name of a resource file. The road is
        // expected to be imported without a visible model.
        f.feature(L"ROADS", L"LINESTRING (500000 5400300, 500100 5400300)",
                  {{L"EXTERNAL_ID", fdo::Value(L"../up")}});
        // Three regions 20 long, starting every 30 along road1 and lying across its line.
        // PARENT_ID ties them to the road. The height of 4.5 tells flattened regions from intact
        // ones in the corridor test, where it reads as 0 or 4.
        for (int i = 0; i < 3; ++i) {
            f.feature(L"COVERAGES", box(500000 + 30 * i, 5400095, 500020 + 30 * i, 5400105, 4.5),
                      {{L"PARENT_ID", fdo::Value(L"road1")},
                       {L"MATERIAL_ID", fdo::Value(i == 0 ? textured : orange)}});
        }
        // A region without a material, lying at height 0; the corridor test expects it with an
        // empty style.
        f.feature(L"COVERAGES", box(500000, 5400295, 500020, 5400305),
                  {{L"PARENT_ID", fdo::Value(L"../up")}});

        // Three points a side make 2 by 2 cells of two triangles each, the 8 triangles that the
        // surface test expects. Its heights start at 10, and the test expects them to reach 12.
        f.tin(L"Ground", 3, 500000, 5401000, 10);
        f.feature(L"SURFACES", box(500000, 5401000, 500020, 5401020),
                  {{L"NAME", fdo::Value(L"Ground")}, {L"EXTERNAL_ID", fdo::Value(L"ground1")}});
        // This row has neither a stored TIN nor a model, so the import should report it and write
        // no surface for it.
        f.feature(L"SURFACES", box(500000, 5402000, 500020, 5402020),
                  {{L"NAME", fdo::Value(L"Missing")}, {L"EXTERNAL_ID", fdo::Value(L"missing1")}});
        // The centre of this box is (500100, 5403100), the point where the surface test expects
        // the middle of the hill's model.
        f.feature(L"SURFACES", box(500090, 5403090, 500110, 5403110),
                  {{L"NAME", fdo::Value(L"Hill")},
                   {L"EXTERNAL_ID", fdo::Value(L"hill1")},
                   {L"MODEL_URI", fdo::Value(L"hill.obj")}});
        return path;
    }
};

// The town file gives three configurations in the order roads, buildings, surfaces, although its
// buildings were written first. A file of another version, or one without a version row, gives
// none and exactly one message that says why.
TEST_F(KvoicImport, TheProviderOffersFeatureTablesOfFilesOfItsVersion)
{
    const std::wstring town = writeTown();
    std::vector<std::wstring> names;
    for (const auto& c : connectQmx(town)) {
        names.push_back(c->name);
        EXPECT_EQ(c->sourceFdoProviderName, L"OSGeo.SQLite");
        EXPECT_EQ(c->sourceCoordSys, L"UTM84-32N");
    }
    // COVERAGES hold render regions of corridors: they come with the roads.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"town - ROADS", L"town - BUILDINGS", L"town - SURFACES"}));

    struct Case
    {
        const char* name;
        std::wstring version;
        const char* message;
    } cases[] = {{"another version", L"1.5", "QMX schema version is not supported"},
                 {"no version row", L"", "no QMX file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = root + kvo::U2W(c.name) + L".qmx";
        // The file object is a temporary that ends with this statement, so the writer is gone
        // before the provider opens the path.
        QmxFile(path, c.version).feature(L"BUILDINGS", box(0, 0, 1, 1));
        MessageList messages;
        EXPECT_TRUE(connectQmx(path, &messages).empty());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(kvo::W2U(messages.messages[0]).find(c.message), std::string::npos);
    }
}

// Imports the four buildings of the town file and follows each model and texture to its place on
// disk. Rows count as inserted even when their model is missing, as for b3. Problems show up in
// two places: textures that were renamed, left out or not decodable are in the import notes, while
// names that leave the folder and missing models are errors in the log.
TEST_F(KvoicImport, FeaturesGetTheirModelsOnceTheirPlacementAndTheTexturesSafely)
{
    auto c = table(writeTown(), L"BUILDINGS");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->targetClassName, L"Buildings");
    log.clear();
    uint64_t inserted = 0;
    ASSERT_TRUE(c->import(nullptr, &inserted, nullptr, nullptr, true));
    EXPECT_EQ(inserted, 4u);

    const std::wstring res = c->getResourcePath();
    // b1 and b2 name the same model and must share one converted file; the difference between them
    // is in their transforms.
    EXPECT_EQ(rows(L"Buildings", L"ModelUri"),
              (std::map<std::wstring, std::wstring>{{L"b1", res + L"house.sff"},
                                                    {L"b2", res + L"house.sff"},
                                                    {L"b3", L""},
                                                    {L"b4", res + L"ready.sff"}}));
    EXPECT_EQ(rows(L"Buildings", L"ModelTransform").at(L"b1"), L"");
    EXPECT_EQ(rows(L"Buildings", L"ModelTransform").at(L"b2"), L"1,0,0,500020,0,1,0,5400000,0,0,1,0,0,0,0,1");
    EXPECT_EQ(rows(L"Buildings", L"ModelVisible").at(L"b1"), L"1");
    EXPECT_EQ(rows(L"Buildings", L"RoofHeight").at(L"b1"), L"7.5");
    EXPECT_EQ(rows(L"Buildings", L"Name").at(L"b1"), L"One");

    kvo::SffFile house;
    ASSERT_TRUE(kvo::SffFile::Read(resolve(res + L"house.sff"), house));
    // A box has six faces of two triangles each, which makes 12.
    EXPECT_EQ(house.triangleCount(), 12u);
    bool textured = false;
    for (const auto& m : house.materials) {
        textured = textured || m.texture == L"brick.png";
    }
    EXPECT_TRUE(textured) << "the model's material file names the texture";
    const std::wstring folder = resolve(res) + L"/";
    EXPECT_FALSE(kvo::File::Exists(folder + L"house.obj")) << "the model file goes once converted";
    EXPECT_FALSE(kvo::File::Exists(folder + L"house.mtl"));
    const std::vector<uint8_t> png = pngBytes();
    // A relative path with forward slashes keeps its folder, unlike the paths checked below, which
    // are reduced to their file names.
    EXPECT_EQ(fileText(folder + L"walls/stone.png"), std::string(png.begin(), png.end()));
    EXPECT_TRUE(kvo::File::IsFile(folder + L"brick.png"));

    // Paths of the writer's machine are cut to their file names, and the import says so.
    const std::vector<std::wstring>& notes = c->importNotes();
    for (const auto& [name, file] : {std::pair{L"C:\\tex\\wood.png", L"wood.png"},
                                     {L"/tmp/abs.png", L"abs.png"},
                                     {L"walls\\slate.png", L"slate.png"}}) {
        SCOPED_TRACE(kvo::W2U(name));
        EXPECT_EQ(fileText(folder + file), std::string(png.begin(), png.end()));
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                [&](const std::wstring& n) {
                                    return n.find(std::wstring(L"Texture '") + name + L"' is stored as '" +
                                                  file) != std::wstring::npos;
                                }),
                  1);
    }
    // The backslash in walls\slate.png is not taken as a folder inside the resource folder; the
    // texture lies at the top as slate.png.
    EXPECT_FALSE(kvo::File::Exists(folder + L"walls/slate.png"));
    // Two paths that cut to one file name: the first one stays, the second is named as left out.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::wstring& n) {
                                return n.find(L"Texture 'D:\\other\\wood.png' has the file name of texture "
                                              L"'C:\\tex\\wood.png', which is kept; left out.") !=
                                       std::wstring::npos;
                            }),
              1);

    // A texture that does not decode and names that leave the folder are skipped and reported.
    EXPECT_FALSE(kvo::File::Exists(folder + L"bad.png"));
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::wstring& n) {
        return n.find(L"Texture 'bad.png' cannot be decoded") != std::wstring::npos;
    }));
    for (const char* name : {"../evil.png", "walls/../../evil.png"}) {
        EXPECT_TRUE(
            log.contains(kvo::log::Error, std::string("Texture '") + name + "' has a name that leaves"))
            << name;
    }
    // The first check looks one level above the folder. The second makes sure that the name was
    // not cut down to evil.png and stored after all, as happens with the paths of the writer's
    // machine.
    EXPECT_FALSE(kvo::File::Exists(folder + L"../evil.png"));
    EXPECT_FALSE(kvo::File::Exists(folder + L"evil.png"));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Model 'missing.obj' is not in the file"));
}

// Runs one configuration through several imports with changing flags and compares the regions
// after each. The order of the steps matters: the flags stay set on the configuration, and each
// import starts from the rows the one before it left.
TEST_F(KvoicImport, CorridorsBringTheirRenderRegionsOnceEvenWhenImportedAgain)
{
    auto c = table(writeTown(), L"ROADS");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->targetClassName, L"Roads");
    log.clear();
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Corridor with invalid external ID found. Skipped."));
    EXPECT_TRUE(log.contains(kvo::log::Error, "Corridor external ID '../up' cannot name a resource file"));

    const std::wstring res = c->getResourcePath();
    auto roads = rows(L"Roads", L"ModelUri");
    EXPECT_EQ(roads.size(), 2u);
    EXPECT_EQ(roads.at(L"road1"), res + L"road1.qcvl");
    EXPECT_EQ(rows(L"Roads", L"ModelVisible").at(L"road1"), L"1");
    EXPECT_EQ(rows(L"Roads", L"ModelVisible").at(L"../up"), L"0");

    // Gives one text per region: external ID, style and the top height with its fraction cut off,
    // so 4.5 reads as 4. It reads the whole Coverages class and checks that each row belongs to
    // this configuration, so a leftover of an earlier import would show up as an extra entry.
    auto regions = [&] {
        std::vector<std::wstring> styles;
        kvo::CityFeature r(model->Db(), std::wstring(L"Coverages"));
        r.querySequential();
        while (r.readNext()) {
            EXPECT_EQ(r.getDataSourceID(), c->guid());
            const kvo::GeometryBufferPtr g = r.getGeometry();
            styles.push_back(r.getExternalID() + L"|" + r.getText(kvo::CityFeature::_ManualStyle()) + L"|" +
                             std::to_wstring(static_cast<int>(g->GetBBox3d().max[2])));
        }
        return styles;
    };
    // A material with a texture is a style naming the texture in the resource folder (by its
    // file name); one without, its colour.
    const std::vector<std::wstring> first = regions();
    // Three regions of road1 and one of ../up. The road without an ID has none.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NE(first[0].find(L"\"diffuseTexture\": \"" + res + L"brick.png\""), std::wstring::npos)
        << kvo::W2U(first[0]);
    EXPECT_NE(first[0].find(L"\"type\": \"material\""), std::wstring::npos);
    // The region was written at height 4.5, but with the flags as they come its top lies at 0.
    EXPECT_EQ(first[0].substr(first[0].size() - 2), L"|0");
    // The first entry holds a long material style, checked in pieces above, so it is reused here
    // instead of being spelled out.
    const std::vector<std::wstring> flat = {first[0], L"road1|255,127,0,255|0", L"road1|255,127,0,255|0",
                                            L"../up||0"};
    EXPECT_EQ(regions(), flat);

    // Imported again: the regions are replaced, not added.
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(regions(), flat);
    // Intact regions keep their heights.
    c->destructiveRenderRegions(true);
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    // The same region as before: 4.5 is now kept and reads as 4, where the imports before the flag
    // was set gave 0.
    EXPECT_EQ(regions().at(1), L"road1|255,127,0,255|4");
    // Without regions the corridors show no model.
    c->useRenderRegions(false);
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(regions().empty());
    EXPECT_EQ(rows(L"Roads", L"ModelVisible").at(L"road1"), L"0");
    EXPECT_EQ(rows(L"Roads", L"ModelUri").at(L"road1"), L"");

    // Removing the roads removes their regions.
    c->useRenderRegions(true);
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    uint64_t removed = 0;
    c->removeFeatures(nullptr, &removed);
    // Both roads count, but not the four regions that go with them.
    EXPECT_EQ(removed, 2u) << "regions are not counted";
    EXPECT_TRUE(regions().empty());
}

// Ground comes from the stored TIN, Hill from its model, and Missing from neither. The import as a
// whole succeeds even though one surface cannot be read.
TEST_F(KvoicImport, SurfacesComeFromTheTinStorageOrFromTheirModel)
{
    auto c = table(writeTown(), L"SURFACES");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->targetClassName, L"TerrainSurfaces");
    std::vector<std::wstring> all, selected;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> intoAll(all),
        intoSelected(selected);
    c->surfaceList(intoAll, intoSelected);
    EXPECT_EQ(all, (std::vector<std::wstring>{L"Ground", L"Missing", L"Hill"}));
    EXPECT_EQ(selected, all) << "no choice: all count as chosen";

    log.clear();
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    // A surface missing from the file is reported, not written as an empty surface.
    EXPECT_TRUE(log.contains(kvo::log::Error, "Failed to read surface from QMX: 'Missing'"));
    auto uris = rows(L"TerrainSurfaces", L"Uri");
    ASSERT_EQ(uris.size(), 2u);
    // The file takes the external ID ground1 as its name, not the surface's name Ground.
    EXPECT_EQ(uris.at(L"ground1"), std::wstring(c->getResourcePath()) + L"ground1.qcvl");
    EXPECT_EQ(rows(L"TerrainSurfaces", L"NumberOfTriangles").at(L"ground1"), L"8");
    EXPECT_EQ(rows(L"TerrainSurfaces", L"MinZ").at(L"ground1"), L"10");
    EXPECT_EQ(rows(L"TerrainSurfaces", L"MaxZ").at(L"ground1"), L"12");
    EXPECT_EQ(rows(L"TerrainSurfaces", L"CSCode").at(L"ground1"), L"UTM84-32N");
    auto ground = kvo::TinSurface::Open(resolve(uris.at(L"ground1")), true);
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->TriangleCount(), 8);

    // The hill's model is placed at the centre of its row's geometry.
    auto hill = kvo::TinSurface::Open(resolve(uris.at(L"hill1")), true);
    ASSERT_TRUE(hill);
    const ymr::BBox3d b = hill->GetBBox();
    EXPECT_NEAR((b.min[0] + b.max[0]) / 2, 500100, 1e-6);
    EXPECT_NEAR((b.min[1] + b.max[1]) / 2, 5403100, 1e-6);

    // Choosing surfaces filters the rows.
    kvo::FeedFromObject<const wchar_t*> one(L"Ground");
    c->setSurfaceList(one);
    // The two collectors still write into these vectors, so the names of the first listing have to
    // go before the second one.
    all.clear();
    selected.clear();
    c->surfaceList(intoAll, intoSelected);
    EXPECT_EQ(selected, (std::vector<std::wstring>{L"Ground"}));
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    // The earlier import left two rows. The row of the hill, which is no longer chosen, must
    // disappear with this import.
    EXPECT_EQ(rows(L"TerrainSurfaces", L"Uri").size(), 1u);
}

// Each case writes the same heights, 100 to 102, under another coordinate system. The TIN must
// keep those numbers, while the row's MinZ and MaxZ must hold metres. The LL84 file appears twice,
// with and without a typed system, to show that the typed one decides the unit.
TEST_F(KvoicImport, TerrainHeightRangesAreMetresOfTheHeightsOwnUnit)
{
    // Metres per height unit from the units' definitions: the US survey foot is 1200/3937 m,
    // the international foot 0.3048 m.
    struct Case
    {
        const wchar_t* fileCS;
        const wchar_t* typedCS; // typed over the file's, or null
        double x0, y0, step;
        double metresPerHeightUnit;
    } cases[] = {
        {L"EPSG:4326+6360", nullptr, 9.0, 48.0, 0.001, 1200.0 / 3937.0},
        {L"EPSG:4326+8228", nullptr, 9.0, 48.0, 0.001, 0.3048},
        {L"EPSG:32632+6360", nullptr, 500000, 5400000, 10, 1200.0 / 3937.0},
        {L"LL84", L"EPSG:4326+6360", 9.0, 48.0, 0.001, 1200.0 / 3937.0},
        {L"LL84", nullptr, 9.0, 48.0, 0.001, 1.0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::wstring label = std::wstring(c.fileCS) + L" typed " + (c.typedCS ? c.typedCS : L"-");
        SCOPED_TRACE(kvo::W2U(label));
        const std::wstring path = root + L"terrain" + std::to_wstring(i++) + L".qmx";
        {
            QmxFile f(path, L"2.0", c.fileCS);
            // Three points a side span two steps, which is why the row's box below ends at x0 + 2
            // * step and y0 + 2 * step.
            f.tin(L"Ground", 3, c.x0, c.y0, 100, c.step);
            const double x1 = c.x0 + 2 * c.step, y1 = c.y0 + 2 * c.step;
            f.feature(L"SURFACES", box(c.x0, c.y0, x1, y1),
                      {{L"NAME", fdo::Value(L"Ground")}, {L"EXTERNAL_ID", fdo::Value(L"ground1")}});
        }
        auto config = table(path, L"SURFACES");
        ASSERT_TRUE(config);
        if (c.typedCS) {
            // This has to happen before the import, which takes the height unit from the
            // configuration's system and not from the file's own.
            config->sourceCoordSys = c.typedCS;
        }
        ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr, true))
            << kvo::W2U(config->importError());
        // The TIN keeps the source's numbers, 100 to 102 in the heights' unit.
        auto uris = rows(L"TerrainSurfaces", L"Uri");
        ASSERT_EQ(uris.count(L"ground1"), 1u);
        auto tin = kvo::TinSurface::Open(resolve(uris.at(L"ground1")), true);
        ASSERT_TRUE(tin);
        EXPECT_DOUBLE_EQ(tin->GetBBox().min[2], 100.0);
        EXPECT_DOUBLE_EQ(tin->GetBBox().max[2], 102.0);
        // Lets go of the opened surface before removeFeatures below takes its row away.
        tin.reset();
        // The tolerance is fine enough to tell the two feet apart: 100 US survey feet are
        // 30.480061 m and 100 international feet 30.48 m, a difference of about 0.00006 m.
        EXPECT_NEAR(std::stod(rows(L"TerrainSurfaces", L"MinZ").at(L"ground1")), 100 * c.metresPerHeightUnit,
                    1e-6);
        EXPECT_NEAR(std::stod(rows(L"TerrainSurfaces", L"MaxZ").at(L"ground1")), 102 * c.metresPerHeightUnit,
                    1e-6);
        uint64_t removed = 0;
        // The cases share one model and one external ID, so the row has to go before the next case
        // looks up ground1.
        config->removeFeatures(nullptr, &removed);
    }
}

// Checks the mappings that a table gets from its kind and from its column names, before any import
// runs.
TEST_F(KvoicImport, DefaultsFollowTheTableKind)
{
    const std::wstring path = root + L"utility.qmx";
    {
        QmxFile f(path);
        f.feature(L"STRUCTS", L"POINT (500000 5400000)", {{L"ST_HEIGHT", fdo::Value(2.0)}});
        f.feature(L"PIPES", L"LINESTRING (500000 5400000, 500010 5400000)");
        f.feature(L"BUILDINGS", box(500000, 5400000, 500010, 5400010));
        fdo::DatabaseDef extra;
        // Takes a copy of the table's definition and adds two columns to it; applying that
        // definition to the open database extends the table. RoofType gets a type other than the
        // model's, ElevationOffset the same one.
        fdo::TableDef buildings = *f.db->Schema()[L"BUILDINGS"];
        buildings.AddColumn(fdo::ColumnDef(L"RoofType", fdo::DataType::Text)); // an integer in the model
        buildings.AddColumn(fdo::ColumnDef(L"ElevationOffset", fdo::DataType::Double));
        extra.Add(buildings);
        f.db->ApplySchema(extra);
    }
    auto structs = table(path, L"STRUCTS");
    ASSERT_TRUE(structs);
    EXPECT_EQ(structs->targetClassName, L"Structures");
    const auto& m = structs->propertyMappings;
    EXPECT_EQ(m.at(L"SizeX").expression, L"ST_DIAMETER_OR_WIDTH");
    EXPECT_EQ(m.at(L"SizeX").uom, kvo::Unit::Meter);
    // The length is used when the structure has one; otherwise the width stands in, so that a
    // round structure gets the same size both ways.
    EXPECT_EQ(m.at(L"SizeY").expression, L"IF(\"ST_LENGTH\", \"ST_LENGTH\", \"ST_DIAMETER_OR_WIDTH\")");
    // The offset is the height with its sign turned: the height of 2.0 written above gives -2.
    EXPECT_EQ(m.at(L"ElevationOffset").expression, L"\"ST_HEIGHT\" * -1");
    EXPECT_EQ(m.at(L"ElevationOffset").uom, kvo::Unit::Meter);
    EXPECT_EQ(m.at(L"Orientation").expression, L"ST_ROTATION");
    EXPECT_EQ(m.at(L"Orientation").uom, kvo::Unit::Unknown);
    // A structure with a height gives 0; one whose height is empty or zero gives 1.
    EXPECT_EQ(m.at(L"ConnectorType").expression, L"IF(\"ST_HEIGHT\", 0, 1)");
    EXPECT_EQ(m.at(L"ExternalID").expression, L"EXTERNAL_ID");

    auto pipes = table(path, L"PIPES");
    EXPECT_EQ(pipes->propertyMappings.at(L"SizeY").expression, L"P_OUTER_HEIGHT");

    // Columns named like a target attribute of the same type are that attribute.
    auto buildings = table(path, L"BUILDINGS");
    const auto& b = buildings->propertyMappings;
    // The column ROOFHEIGHT finds the attribute RoofHeight despite the different case, and the
    // mapping is kept under the column's spelling. Table names are stricter, as the configuration
    // for "buildings" below shows.
    EXPECT_EQ(b.at(L"ROOFHEIGHT").expression, L"ROOFHEIGHT");
    EXPECT_EQ(b.at(L"ROOFHEIGHT").uom, kvo::Unit::Meter) << "a length in the model";
    EXPECT_EQ(b.at(L"ElevationOffset").expression, L"ElevationOffset");
    EXPECT_EQ(b.count(L"RoofType"), 0u) << "another type";
    EXPECT_EQ(b.count(L"GEOMETRY") + b.count(L"MODEL_URI") + b.count(L"ID"), 0u);

    // A table name of another case is no kind: no target class.
    KvoicDataImportConfig odd(model.get());
    odd.sourceFdoFeatureClassName = L"buildings";
    odd.setupDefaults();
    EXPECT_TRUE(odd.targetClassName.empty());

    // The flags travel with the configuration.
    buildings->useRenderRegions(false);
    kvo::Dom json;
    buildings->toJson(json);
    auto back = std::dynamic_pointer_cast<KvoicDataImportConfig>(
        kvo::api::DataImportConfig::Create(model.get(), json));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->useRenderRegions());
    EXPECT_EQ(back->sourceFdoFeatureClassName, L"BUILDINGS");
}

// Models written by the second thread while the rows go on end exactly as those written in turn:
// the same rows, files and log lines, whatever the names do (two models of one file name, a
// folder of a texture under a model's name, a broken model, a name too long for the disk, a
// model converted from another format).
TEST_F(KvoicImport, ModelsWrittenBesideTheRowsEndAsThoseWrittenInTurn)
{
    const std::wstring path = root + L"models.qmx";
    {
        QmxFile f(path);
        // The texture makes taken.sff a folder, so the model of that name stored below has no
        // place to be written, and b4 is expected to end without one.
        f.texture(L"taken.sff/skin.png", pngBytes());
        // The size becomes the x of the second vertex. It marks the model, so the checks at the
        // end can tell which of two models ended up in a file.
        auto sff = [](double size) {
            kvo::SffFile m;
            m.meshes.push_back({0, {{}, {}, {}}, {0, 1, 2}});
            m.meshes[0].vertices[1].position[0] = static_cast<float>(size);
            m.meshes[0].vertices[2].position[1] = static_cast<float>(size);
            return m.toBytes();
        };
        // With 304 characters the name is longer than the 255 that common file systems allow for
        // one file name.
        const std::wstring tooLong = std::wstring(300, L'n') + L".sff";
        f.model(L"one.sff", sff(1));
        f.model(L"a/dup.sff", sff(2));
        f.model(L"b/dup.sff", sff(3));
        f.model(L"taken.sff", sff(4));
        f.model(L"broken.sff", std::vector<uint8_t>{'n', 'o', 't', ' ', 's', 'f', 'f'});
        f.model(tooLong, sff(5));
        f.model(L"house.sff", sff(7)); // queued, then the converted house.obj takes its name
        f.model(L"house.obj", objText(6), "newmtl skin\nKd 1 0 0\n");
        const std::pair<const wchar_t*, std::wstring> uses[] = {
            {L"b1", L"one.sff"},    {L"b2", L"a/dup.sff"},  {L"b3", L"b/dup.sff"},
            {L"b4", L"taken.sff"},  {L"b5", L"broken.sff"}, {L"b6", tooLong},
            {L"b6a", L"house.sff"}, {L"b7", L"house.obj"},  {L"b8", L"one.sff"},
        };
        double x = 500000;
        for (const auto& [id, model] : uses) {
            f.feature(L"BUILDINGS", box(x, 5400000, x + 10, 5400010),
                      {{L"EXTERNAL_ID", fdo::Value(id)},
                       {L"MODEL_URI", fdo::Value(model)},
                       {L"MODEL_XFORM", fdo::Value(L"1,0,0," + std::to_wstring(int(x)) +
                                                   L",0,1,0,5400000,0,0,1,0,0,0,0,1")}});
            x += 20;
        }
    }
    struct Outcome
    {
        bool ok = false;
        std::map<std::wstring, std::wstring> rows; // external id -> model columns
        std::map<std::wstring, std::string> files; // resource file -> bytes
        std::vector<std::string> log;              // warnings and errors
    };
    // Runs one import of the same file and collects what it left behind. The switch is shared by
    // every importer, so it is set back to true right after the import, ahead of the early return.
    auto importWith = [&](bool background) {
        kvo::api::KvoicDataImporter::SetBackgroundWrites(background);
        auto c = table(path, L"BUILDINGS");
        log.clear();
        Outcome o;
        o.ok = c && c->import(nullptr, nullptr, nullptr, nullptr, true);
        kvo::api::KvoicDataImporter::SetBackgroundWrites(true);
        if (!c) {
            return o;
        }
        const std::wstring res = c->getResourcePath();
        const std::wstring folder = resolve(res);
        // Each run has its own resource folder, so its path is replaced by a marker to make the
        // two outcomes comparable. The absolute folder has no closing slash while the
        // model-relative path has one, which is why files appear as <res>/one.sff but rows as
        // <res>one.sff.
        auto own = [&](std::wstring text) {
            for (const std::wstring& p : {folder, res}) {
                for (size_t at; (at = text.find(p)) != std::wstring::npos;) {
                    text.replace(at, p.size(), L"<res>");
                }
            }
            return text;
        };
        kvo::DatabaseObject b(model->Db(), std::wstring(L"Buildings"));
        // Both runs import into the same model, so the rows of the other run have to be left out.
        const fdo::Expression mine = kvo::CityObject::CreateFilterByDataSourceID(c->dataSourceGuid);
        b.querySequential(&mine);
        while (b.readNext()) {
            o.rows[b.getText(L"ExternalID")] = own(b.getText(L"ModelUri")) + L" | " +
                                               b.getText(L"ModelVisible") + L" | " +
                                               b.getText(L"ModelTransform");
        }
        b.endQuery();
        QDirIterator it(QString::fromStdWString(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            o.files[own(file.toStdWString())] = fileText(file.toStdWString());
        }
        for (const LogLine& l : log.lines()) {
            if (l.level >= kvo::log::Warn) {
                o.log.push_back(kvo::W2U(own(kvo::U2W(l.message))));
            }
        }
        return o;
    };
    const Outcome inTurn = importWith(false);
    const Outcome beside = importWith(true);
    ASSERT_TRUE(inTurn.ok);
    EXPECT_TRUE(beside.ok);
    EXPECT_EQ(beside.rows, inTurn.rows);
    EXPECT_EQ(beside.files, inTurn.files);
    // The logs are compared as lists, so the lines must also come in the same order.
    EXPECT_EQ(beside.log, inTurn.log);

    // What both give, read on its own: the last model of a file name wins, the others have none.
    ASSERT_EQ(inTurn.rows.size(), 9u);
    EXPECT_EQ(inTurn.rows.at(L"b1"), L"<res>one.sff | 1 | 1,0,0,500000,0,1,0,5400000,0,0,1,0,0,0,0,1");
    for (const wchar_t* dup : {L"b2", L"b3"}) {
        // Both rows name the same file. The two models differ in their folders, which are cut off,
        // so their file names collide.
        EXPECT_EQ(inTurn.rows.at(dup).substr(0, 16), L"<res>dup.sff | 1") << kvo::W2U(dup);
    }
    for (const wchar_t* none : {L"b4", L"b5", L"b6"}) {
        // The text begins with the separator because ModelUri is empty.
        EXPECT_EQ(inTurn.rows.at(none).substr(0, 3), L" | ") << kvo::W2U(none);
    }
    EXPECT_EQ(inTurn.rows.at(L"b7").substr(0, 15), L"<res>house.sff ");
    EXPECT_EQ(inTurn.rows.at(L"b6a").substr(0, 15), L"<res>house.sff ");
    kvo::SffFile house;
    const std::string& houseBytes = inTurn.files.at(L"<res>/house.sff");
    ASSERT_TRUE(kvo::SffFile::FromBytes(std::vector<uint8_t>(houseBytes.begin(), houseBytes.end()), house));
    // 7 is the mark of the stored house.sff. Any other value here means that the box converted
    // from house.obj has replaced it.
    EXPECT_NE(house.meshes.at(0).vertices.at(1).position[0], 7.0f) << "the converted house.obj wins";
    kvo::SffFile dup;
    const std::string& dupBytes = inTurn.files.at(L"<res>/dup.sff");
    ASSERT_TRUE(kvo::SffFile::FromBytes(std::vector<uint8_t>(dupBytes.begin(), dupBytes.end()), dup));
    // The mark 3 belongs to b/dup.sff, the later of the two.
    EXPECT_EQ(dup.meshes.at(0).vertices.at(1).position[0], 3.0f);
    EXPECT_EQ(inTurn.files.count(L"<res>/taken.sff/skin.png"), 1u);
    // The broken model and the one with the long name must leave nothing behind, not even a
    // partial file.
    EXPECT_EQ(inTurn.files.size(), 4u) << "one, dup, house and the texture";
}

// More model bytes than the second thread queues at once, one model larger than all of it, and
// models of varied sizes whose buffers come back for the next ones: every file holds exactly
// its own model's bytes, also when a re-import has their file system flushed every few files
// (or bytes) while the writing goes on.
TEST_F(KvoicImport, ModelsBeyondTheWritersQueueAllArriveWhole)
{
    const std::wstring path = root + L"many.qmx";
    // The bytes put into the exchange file, by model name; at the end each resource file is
    // compared with them.
    std::map<std::wstring, std::vector<uint8_t>> written;
    {
        QmxFile f(path);
        // The mark shifts the x of each vertex, so models differ in content as well as in size,
        // and bytes that end up in the wrong file are noticed. The single triangle uses three
        // vertices; the others add bulk.
        auto sff = [](size_t vertices, float mark) {
            kvo::SffFile m;
            m.meshes.push_back({0, std::vector<kvo::SffFile::Vertex>(vertices), {0, 1, 2}});
            for (size_t i = 0; i < vertices; ++i) {
                m.meshes[0].vertices[i].position[0] = mark + static_cast<float>(i);
            }
            return m.toBytes();
        };
        // The sizes jump about instead of growing: model 1 has 3 + 919 = 922 vertices and model 2
        // has 3 + 838 = 841. No two models after the first are equal in size within these 400.
        const int count = 400;
        double x = 500000;
        for (int i = 0; i < count; ++i) {
            // The first is larger than the whole queue; then sizes up and down, 3 to 1,000 vertices.
            const size_t vertices = i == 0 ? 200000 : 3 + static_cast<size_t>((i * 7919) % 1000);
            const std::wstring name = L"m" + std::to_wstring(i) + L".sff";
            written[name] = sff(vertices, static_cast<float>(i));
            f.model(name, written[name]);
            f.feature(
                L"BUILDINGS", box(x, 5400000, x + 10, 5400010),
                {{L"EXTERNAL_ID", fdo::Value(L"b" + std::to_wstring(i))}, {L"MODEL_URI", fdo::Value(name)}});
            x += 20;
        }
    }
    auto c = table(path, L"BUILDINGS");
    ASSERT_TRUE(c);
    struct FlushEvery
    {
        size_t files, bytes;
    };
    // The defaults (a flush after the large model's bytes), then a flush asked for every three
    // files or 64 KB, most of them while one still runs.
    for (const FlushEvery every : {FlushEvery{1000, size_t(16) << 20}, FlushEvery{3, size_t(64) << 10}}) {
        SCOPED_TRACE("flush every " + std::to_string(every.files) + " files");
        kvo::api::ResourceFileWriter::SetFlushEvery(every.files, every.bytes);
        uint64_t inserted = 0, updated = 0;
        const bool ok = c->import(nullptr, &inserted, &updated, nullptr, true);
        // The setting is shared by later imports, so it goes back to the values of the first pass
        // before the assertion below, which would leave the test on a failure.
        kvo::api::ResourceFileWriter::SetFlushEvery(1000, size_t(16) << 20);
        ASSERT_TRUE(ok);
        // The first pass inserts the rows and the second finds them already there, so the sum
        // holds for both.
        EXPECT_EQ(inserted + updated, written.size());
        const std::wstring folder = resolve(c->getResourcePath());
        for (const auto& [name, bytes] : written) {
            const std::string file = fileText(folder + L"/" + name);
            // Compares inside EXPECT_TRUE so that a failure prints the two sizes and not the
            // contents, which can run to megabytes.
            EXPECT_TRUE(file == std::string(bytes.begin(), bytes.end()))
                << kvo::W2U(name) << ": " << file.size() << " bytes, not " << bytes.size();
        }
    }
}

// Rows take the first model of their name, however the file orders the models: here one row
// names a model stored behind another of a repeated name, which the next row then names.
TEST_F(KvoicImport, RowsTakeTheFirstModelOfTheirNameInAnyOrder)
{
    const std::wstring path = root + L"order.qmx";
    {
        QmxFile f(path);
        // Each mesh holds one triangle, so the triangle count tells which model a row received.
        auto triangles = [](int n) {
            kvo::SffFile m;
            for (int i = 0; i < n; ++i) {
                m.meshes.push_back({0, {{}, {}, {}}, {0, 1, 2}});
                m.meshes.back().vertices[1].position[0] = 1;
            }
            return m.toBytes();
        };
        f.model(L"dup.sff", triangles(1));
        f.model(L"solo.sff", triangles(3));
        // The second dup.sff lies behind solo.sff, which the first row uses. A search that went on
        // from there would give b2 this model with 2 triangles instead of the first with 1. Unlike
        // in the test of the two writing modes, the stored names themselves are equal here.
        f.model(L"dup.sff", triangles(2));
        f.model(L"last.sff", triangles(4));
        const std::pair<const wchar_t*, const wchar_t*> uses[] = {
            {L"b1", L"solo.sff"}, {L"b2", L"dup.sff"}, {L"b3", L"last.sff"}};
        double x = 500000;
        for (const auto& [id, model] : uses) {
            f.feature(L"BUILDINGS", box(x, 5400000, x + 10, 5400010),
                      {{L"EXTERNAL_ID", fdo::Value(id)}, {L"MODEL_URI", fdo::Value(model)}});
            x += 20;
        }
    }
    auto c = table(path, L"BUILDINGS");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->import(nullptr, nullptr, nullptr, nullptr, true));
    const std::map<std::wstring, std::wstring> uris = rows(L"Buildings", L"ModelUri");
    for (const auto& [id, triangles] : {std::pair{L"b1", 3u}, {L"b2", 1u}, {L"b3", 4u}}) {
        SCOPED_TRACE(kvo::W2U(id));
        kvo::SffFile m;
        ASSERT_TRUE(kvo::SffFile::Read(resolve(uris.at(id)), m));
        EXPECT_EQ(m.triangleCount(), triangles);
    }
}

} // namespace
