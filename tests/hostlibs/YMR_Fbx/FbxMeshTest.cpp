#include "YMR_Fbx/FbxMeshCache.h"
#include "YMR_Fbx/SffFile.h"

#include "YMR_Core/File.h"
#include "support/LogCapture.h"
#include "support/ModelFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/metadata.h>
#include <assimp/scene.h>
#include <log4cplus/loglevel.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

using ymrtest::writeBoxObj;

class FbxMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = kvo::fromQ(tmp.path()) + L"/";
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(root + L"model/tex"));
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(root + L"out"));
        kvo::FbxMeshCache::Clear();
    }
    void TearDown() override { kvo::FbxMeshCache::Clear(); }

    static void expectBox(const ymr::BBox3d& box, std::array<double, 6> expected)
    {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(box.min[i], expected[i], 1e-6) << "min " << i;
            EXPECT_NEAR(box.max[i], expected[i + 3], 1e-6) << "max " << i;
        }
    }

    QTemporaryDir tmp;
    std::wstring root;
    ymrtest::LogCapture log;
};

TEST_F(FbxMeshTest, FlagsTurnAndScaleTheModel)
{
    // 10 wide, 6 high (the file's Y), 8 deep.
    writeBoxObj(root + L"model/house.obj", 0, 0, 0, 10, 6, 8);
    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(root + L"model/house.obj");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getTriangles().size(), 36u);

    struct Case
    {
        const char* name;
        kvo::ModelLoadFlags flags;
        std::array<double, 6> box;
    } cases[] = {
        {"Y up (the default) becomes Z up", {}, {0, -8, 0, 10, 0, 6}},
        {"Z up as stored", {kvo::ModelLoadFlags::ZUp, false, 0}, {0, 0, 0, 10, 6, 8}},
        {"centimetres",
         {kvo::ModelLoadFlags::ZUp, false, kvo::ModelLoadFlags::Centimetres},
         {0, 0, 0, .1, .06, .08}},
        {"feet, Y up",
         {kvo::ModelLoadFlags::YUp, true, kvo::ModelLoadFlags::Feet},
         {0, -2.4384, 0, 3.048, 0, 1.8288}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh->setFlags(c.flags);
        expectBox(mesh->getBounds(), c.box);
        ymr::BBox3d corners;
        for (const auto& p : mesh->getTriangles()) {
            corners.add(p);
        }
        expectBox(corners, c.box);
    }
}

TEST_F(FbxMeshTest, SffCarriesMaterialsAndTexturesBesideIt)
{
    ASSERT_TRUE(ymrtest::writePng(root + L"model/tex/brick.png"));
    writeBoxObj(root + L"model/house.obj", 0, 0, 0, 10, 6, 8, "house.mtl", "tex/brick.png");
    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(root + L"model/house.obj");
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->createSffFile(root + L"out/house.sff", false, false));

    kvo::SffFile sff;
    ASSERT_TRUE(kvo::SffFile::Read(root + L"out/house.sff", sff));
    EXPECT_EQ(sff.triangleCount(), 12u);
    ASSERT_FALSE(sff.materials.empty());
    bool found = false;
    for (const auto& m : sff.materials) {
        if (m.texture == L"brick.png") {
            found = true;
            EXPECT_NEAR(m.diffuse[0], 0.8, 1e-6);
            EXPECT_NEAR(m.diffuse[1], 0.4, 1e-6);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(kvo::File::IsFile(root + L"out/brick.png"));
}

TEST_F(FbxMeshTest, TexturesAreReadOnlyFromTheModelsFolder)
{
    ASSERT_TRUE(ymrtest::writePng(root + L"secret.png"));
    ASSERT_TRUE(ymrtest::writePng(root + L"model/brick.png"));
    struct Case
    {
        const char* name;
        std::string mapKd;
        std::wstring expected; // texture name in the .sff, empty: left out
    } cases[] = {
        {"beside the model", "brick.png", L"brick.png"},
        {"above the model's folder", "../secret.png", L""},
        {"absolute, outside", kvo::W2U(root) + "secret.png", L""},
        {"another machine's path, the file beside the model", "C:\\textures\\brick.png", L"brick.png"},
        {"missing", "nothing.png", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvo::FbxMeshCache::Clear();
        kvo::File::DeleteFolder(root + L"out", true);
        kvo::File::CheckCreateDirectory(root + L"out");
        writeBoxObj(root + L"model/house.obj", 0, 0, 0, 1, 1, 1, "house.mtl", c.mapKd);
        kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(root + L"model/house.obj");
        ASSERT_TRUE(mesh);
        ASSERT_TRUE(mesh->createSffFile(root + L"out/house.sff", false, false));
        kvo::SffFile sff;
        ASSERT_TRUE(kvo::SffFile::Read(root + L"out/house.sff", sff));
        std::set<std::wstring> textures;
        for (const auto& m : sff.materials) {
            if (!m.texture.empty()) {
                textures.insert(m.texture);
            }
        }
        EXPECT_EQ(textures.size(), c.expected.empty() ? 0u : 1u);
        if (!c.expected.empty()) {
            EXPECT_EQ(*textures.begin(), c.expected);
        }
        EXPECT_FALSE(kvo::File::IsFile(root + L"out/secret.png"));
    }
}

TEST_F(FbxMeshTest, PlacementMovesTheAnchorToTheOriginThenScalesTurnsAndMoves)
{
    writeBoxObj(root + L"model/box.obj", 0, 0, 0, 10, 4, 6);
    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(root + L"model/box.obj");
    ASSERT_TRUE(mesh);
    mesh->setFlags({kvo::ModelLoadFlags::ZUp, false, 0});
    mesh->setAnchorType(1); // bottom centre
    mesh->setScaling({{2, 2, 2}});
    mesh->setRotation({{0, 0, 90}});
    mesh->setTranslation({{100, 0, 0}});
    ASSERT_TRUE(mesh->createSffFile(root + L"out/placed.sff", true, true));
    kvo::SffFile placed;
    ASSERT_TRUE(kvo::SffFile::Read(root + L"out/placed.sff", placed));
    // Centred: x -5..5, y -2..2, z 0..6; doubled; a quarter turn swaps x and y.
    expectBox(placed.bounds(), {96, -10, 0, 104, 10, 12});

    ASSERT_TRUE(mesh->createSffFile(root + L"out/unplaced.sff", false, true));
    kvo::SffFile unplaced;
    ASSERT_TRUE(kvo::SffFile::Read(root + L"out/unplaced.sff", unplaced));
    expectBox(unplaced.bounds(), {0, 0, 0, 10, 4, 6});
}

TEST_F(FbxMeshTest, CacheSharesMeshesReadsChangedFilesAgainAndReportsFailures)
{
    const std::wstring path = root + L"model/box.obj";
    writeBoxObj(path, 0, 0, 0, 1, 1, 1);
    kvo::FbxMeshPtr first = kvo::FbxMeshCache::Get(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(kvo::FbxMeshCache::Get(path), first);
    EXPECT_EQ(kvo::FbxMeshCache::Size(), 1u);

    writeBoxObj(path, 0, 0, 0, 20, 20, 20);
    kvo::FbxMeshPtr changed = kvo::FbxMeshCache::Get(path);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, first);
    EXPECT_NEAR(changed->getBounds().max[0], 20, 1e-9);

    const std::wstring bad = root + L"model/broken.fbx";
    std::ofstream(kvo::W2U(bad)) << "Kaydara FBX Binary   this is not a model";
    log.clear();
    EXPECT_FALSE(kvo::FbxMeshCache::Get(bad));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "broken.fbx"));
    EXPECT_FALSE(kvo::FbxMeshCache::Get(root + L"model/missing.obj"));
    EXPECT_TRUE(log.contains(log4cplus::ERROR_LOG_LEVEL, "no such file"));
    EXPECT_EQ(kvo::FbxMeshCache::Size(), 1u) << "failures are not cached";

    kvo::FbxMeshCache::Clear();
    EXPECT_EQ(kvo::FbxMeshCache::Size(), 0u);
    EXPECT_TRUE(first->getBounds().max[0] > 0) << "a held mesh outlives the cache";
}

// Each format's own statement of its unit is honoured; a format that states none keeps the
// unit the flags give, and a unit the user chose wins over the file's.
TEST_F(FbxMeshTest, AModelIsReadInTheUnitItsFileStates)
{
    // 300 x 200 x 100 in the file's numbers, written by assimp in each format.
    writeBoxObj(root + L"model/box.obj", 0, 0, 0, 300, 200, 100);
    Assimp::Importer importer;
    aiScene* scene = const_cast<aiScene*>(importer.ReadFile(kvo::W2U(root + L"model/box.obj"), 0));
    ASSERT_TRUE(scene);
    Assimp::Exporter exporter;
    const auto writeFbx = [&](const std::wstring& name, double centimetresPerUnit) {
        aiMetadata* previous = scene->mMetaData;
        scene->mMetaData = aiMetadata::Alloc(1);
        scene->mMetaData->Set(0, "UnitScaleFactor", centimetresPerUnit);
        const aiReturn written = exporter.Export(scene, "fbxa", kvo::W2U(root + L"model/" + name));
        aiMetadata::Dealloc(scene->mMetaData);
        scene->mMetaData = previous;
        return written == AI_SUCCESS;
    };
    ASSERT_TRUE(writeFbx(L"centimetres.fbx", 1.0));
    ASSERT_TRUE(writeFbx(L"metres.fbx", 100.0));
    ASSERT_EQ(exporter.Export(scene, "gltf2", kvo::W2U(root + L"model/box.gltf")), AI_SUCCESS);
    ASSERT_EQ(exporter.Export(scene, "collada", kvo::W2U(root + L"model/metres.dae")), AI_SUCCESS);
    // The same file stating centimetres.
    QFile dae(kvo::toQ(root + L"model/metres.dae"));
    ASSERT_TRUE(dae.open(QIODevice::ReadOnly));
    QByteArray text = dae.readAll();
    dae.close();
    const QRegularExpression unit(QStringLiteral("<unit [^>]*/>"));
    ASSERT_TRUE(QString::fromUtf8(text).contains(unit));
    text = QString::fromUtf8(text)
               .replace(unit, QStringLiteral("<unit name=\"centimeter\" meter=\"0.01\"/>"))
               .toUtf8();
    QFile cm(kvo::toQ(root + L"model/centimetres.dae"));
    ASSERT_TRUE(cm.open(QIODevice::WriteOnly));
    ASSERT_EQ(cm.write(text), text.size());
    cm.close();

    struct Case
    {
        const wchar_t* file;
        int32_t units;
        double width; // x extent in metres
        bool stated;
    } cases[] = {
        {L"centimetres.fbx", kvo::ModelLoadFlags::AsStored, 3, true},
        {L"metres.fbx", kvo::ModelLoadFlags::AsStored, 300, true},
        {L"centimetres.dae", kvo::ModelLoadFlags::AsStored, 3, true},
        {L"metres.dae", kvo::ModelLoadFlags::AsStored, 300, true},
        {L"box.gltf", kvo::ModelLoadFlags::AsStored, 300, true},
        {L"box.obj", kvo::ModelLoadFlags::AsStored, 300, false},
        {L"box.obj", kvo::ModelLoadFlags::Centimetres, 3, false},
        {L"centimetres.fbx", kvo::ModelLoadFlags::Millimetres, 0.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.file) + " units " + std::to_string(c.units));
        kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(root + L"model/" + c.file);
        ASSERT_TRUE(mesh);
        double metres = 0;
        EXPECT_EQ(mesh->fileUnit(metres), c.stated);
        kvo::ModelLoadFlags flags = mesh->flags();
        flags.units = c.units;
        mesh->setFlags(flags);
        const ymr::BBox3d box = mesh->getBounds();
        EXPECT_NEAR(box.max[0] - box.min[0], c.width, 1e-4 * c.width);
        // Height and depth scale alike, whichever axis is up.
        EXPECT_NEAR((box.max[1] - box.min[1]) * (box.max[2] - box.min[2]), c.width * c.width * 2 / 9,
                    1e-3 * c.width * c.width);
    }
}

TEST_F(FbxMeshTest, ReadsFbxFiles)
{
    writeBoxObj(root + L"model/box.obj", 0, 0, 0, 3, 2, 1);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(kvo::W2U(root + L"model/box.obj"), 0);
    ASSERT_TRUE(scene);
    Assimp::Exporter exporter;
    // The ASCII form: this library version cannot read back the binary FBX it writes.
    ASSERT_EQ(exporter.Export(scene, "fbxa", kvo::W2U(root + L"model/box.fbx")), AI_SUCCESS);

    kvo::FbxMeshPtr mesh = kvo::FbxMeshCache::Get(root + L"model/box.fbx");
    ASSERT_TRUE(mesh);
    mesh->setFlags({kvo::ModelLoadFlags::ZUp, false, 0});
    const ymr::BBox3d box = mesh->getBounds();
    // The writer states centimetres, the format's own unit, for a scene that names none.
    EXPECT_NEAR(box.max[0] - box.min[0], 0.03, 1e-6);
    EXPECT_EQ(mesh->getTriangles().size(), 36u);

    std::set<std::wstring> extensions;
    kvo::EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(extensions);
    kvo::FbxMesh::GetExtensions(into);
    EXPECT_TRUE(extensions.count(L".fbx"));
    EXPECT_TRUE(extensions.count(L".obj"));
    EXPECT_FALSE(extensions.count(L".xml"));
    EXPECT_FALSE(extensions.count(L".gml"));
}

} // namespace
