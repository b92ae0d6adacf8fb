// CityGML files: converted once per level of detail and reused while unchanged, imported as
// model exchange tables; broken and refused files say why and lose nothing imported before.

#include "core_api/Import/Vector/VectorFixture.h"

#include "core_api/Import/CityGml/CityGMLDataImportConfig.h"
#include "core_api/Import/CityGml/CityGMLDataProvider.h"
#include "core_api/Import/CityGml/FmeSession.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/File.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/CityObject.h"
#include "YMR_Fbx/SffFile.h"
#include "core_api/Import/ModelExchange/QmxFiles.h"
#include "support/CityGmlFiles.h"
#include "support/ModelFiles.h"

#include <QFile>

#include <ogr_srs_api.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <type_traits>

using namespace ymrtest;
using kvo::api::CityGMLDataImportConfig;

namespace {

// Puts the collected messages one to a line, for the text shown when an expectation fails.
std::wstring joined(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += line + L"\n";
    }
    return text;
}

// One owner destroys a conversion session once: it cannot be copied.
static_assert(!std::is_copy_constructible_v<kvo::api::FmeSession> &&
              !std::is_copy_assignable_v<kvo::api::FmeSession>);

// Connecting a file yields one configuration per kind of content found, and importing a
// configuration fills the model's table. The helpers cover the first step and the making of test
// files; VectorFixture brings the model, the root folder and the reading of rows.
class CityGmlImport : public VectorFixture
{
protected:
    std::vector<std::shared_ptr<CityGMLDataImportConfig>> connectCity(const std::wstring& file,
                                                                      MessageList* messages = nullptr)
    {
        // The provider lives only for this call. The configurations are shared pointers, so they
        // outlive it.
        kvo::api::CityGMLDataProvider provider;
        std::vector<std::shared_ptr<CityGMLDataImportConfig>> configs;
        auto list = kvo::enumerateWith<std::shared_ptr<kvo::api::DataImportConfig>>(
            [&configs](std::shared_ptr<kvo::api::DataImportConfig> c) {
                // A configuration of another type would be stored as a null pointer and still
                // count towards the size of the result.
                configs.push_back(std::dynamic_pointer_cast<CityGMLDataImportConfig>(c));
            });
        MessageList own;
        // Without a list from the caller the messages go to a local one and are dropped.
        provider.fileConnect(model.get(), list, file.c_str(), messages ? *messages : own);
        return configs;
    }
    // The identity of a file on disk: a new conversion is a new file. The inode alone is not
    // enough (a file written after the old one is removed may get its number back), so the
    // modification time in nanoseconds goes with it.
    static std::string inode(const std::wstring& path)
    {
        struct stat s;
        if (::stat(kvo::W2U(path).c_str(), &s) != 0) {
            // A missing file gives an empty string, and two missing files would compare as equal.
            // Tests therefore check that the first identity is not empty before they compare.
            return std::string();
        }
        return std::to_string(s.st_ino) + ":" + std::to_string(s.st_mtim.tv_sec) + "." +
               std::to_string(s.st_mtim.tv_nsec);
    }
    // Writes city.gml with its texture beside it, named relative to the city file. The relief adds
    // surfaces, so connecting this city offers a second configuration. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    std::wstring writeTexturedCity(int buildings = 3)
    {
        kvo::File::CheckCreateDirectory(root + L"tex");
        EXPECT_TRUE(writePng(root + L"tex/wall.png"));
        CityOptions o;
        o.buildings = buildings;
        o.texture = "tex/wall.png";
        o.relief = true;
        EXPECT_TRUE(writeCity(kvo::W2U(root) + "city.gml", o));
        return root + L"city.gml";
    }
};

// Follows one city all the way: connection, cached conversion, import of buildings and surfaces,
// and a new conversion once the source is newer. The identity of the converted file shows at each
// step whether it was written again.
TEST_F(CityGmlImport, AnLod2CityIsConvertedOnceAndImportedWithItsModels)
{
    const std::wstring city = writeTexturedCity();
    auto configs = connectCity(city);
    // One configuration for the buildings and one for the relief, in this order.
    ASSERT_EQ(configs.size(), 2u);
    auto buildings = configs[0];
    EXPECT_EQ(buildings->name, L"city - BUILDINGS");
    EXPECT_EQ(buildings->connectionString, city);
    EXPECT_EQ(buildings->sourceCoordSys, L"UTM84-32N");
    EXPECT_EQ(buildings->targetClassName, L"Buildings");
    EXPECT_EQ(configs[1]->sourceFdoFeatureClassName, L"SURFACES");

    // Cached: not converted again while the file is unchanged, again once it is newer.
    const std::wstring converted =
        CityGMLDataImportConfig::ConvertedPath(model.get(), city, CityGMLDataImportConfig::LodMax);
    // The converted file keeps the full name of the source, extension included, and adds the
    // level: city.gml, then 5 for LodMax, then .qmx.
    EXPECT_TRUE(kvo::StringUtils::EndsWith(converted, L"city.gml5.qmx"));
    const std::string first = inode(converted);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(connectCity(city).size(), 2u);
    EXPECT_EQ(inode(converted), first) << "reused";

    ASSERT_TRUE(buildings->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(inode(converted), first) << "the import reads the cached file too";
    const auto uris = rows(L"Buildings", L"ModelUri");
    ASSERT_EQ(uris.size(), 3u);
    const std::wstring res = buildings->getResourcePath();
    EXPECT_EQ(uris.at(L"house1"), res + L"house1.sff");
    EXPECT_EQ(rows(L"Buildings", L"Name").at(L"house1"), L"House 1");
    EXPECT_EQ(rows(L"Buildings", L"RoofHeight").at(L"house1"), L"9");
    // The matrix is written row by row, so the fourth and eighth numbers move the model: house1
    // stands at 500020, 5400000, which is 20 m east of house0.
    EXPECT_EQ(rows(L"Buildings", L"ModelTransform").at(L"house1"),
              L"1,0,0,500020,0,1,0,5400000,0,0,1,0,0,0,0,1");
    // Resource paths start with a character that must be taken off before they are resolved to a
    // folder on disk.
    const std::wstring folder = model->Db()->ResolveInternalResourcePath(res.substr(1)) + L"/";
    kvo::SffFile sff;
    ASSERT_TRUE(kvo::SffFile::Read(folder + L"house1.sff", sff));
    EXPECT_EQ(sff.triangleCount(), 16u);
    EXPECT_TRUE(kvo::File::IsFile(folder + L"tex/wall.png")) << "the texture the models name";
    // The footprint, placed on the ground.
    kvo::CityObject house(model->Db(), std::wstring(L"Buildings"));
    const fdo::Expression house0 = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"house0"));
    // The query must be open before readNext can fetch the row; the geometry is read from that
    // row, and endQuery comes after the last use.
    ASSERT_TRUE(house.querySequential(&house0) && house.readNext());
    const kvo::GeometryBufferPtr footprint = house.getGeometry();
    // house0 starts at the city's origin and reaches 8 m north, from 5400000 to 5400008. Its
    // highest Z is 0, so the footprint lies flat.
    EXPECT_EQ(footprint->GetBBox2d().min[0], 500000);
    EXPECT_EQ(footprint->GetBBox2d().max[1], 5400008);
    EXPECT_EQ(footprint->GetBBox3d().max[2], 0);
    house.endQuery();

    ASSERT_TRUE(configs[1]->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(rows(L"TerrainSurfaces", L"NumberOfTriangles").at(L"ground"), L"2");

    QFile touched(QString::fromStdWString(city));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Only the modification time moves, 60 seconds ahead, and the contents stay the same. The
    // large step makes the file newer whatever the resolution of the file system's clock.
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    ASSERT_EQ(connectCity(city).size(), 2u);
    EXPECT_NE(inode(converted), first) << "converted again";
}

// The conversion is reused only for the source it was made from: a source rewritten with the
// same size and its modification time set back is converted again, and a source stamped at or
// after the conversion began (its state cannot tell a later write) is compared by its contents.
TEST_F(CityGmlImport, AConversionIsReusedOnlyForTheSourceItWasMadeFrom)
{
    const std::wstring city = writeTexturedCity();
    const QString path = QString::fromStdWString(city);
    const std::wstring converted =
        CityGMLDataImportConfig::ConvertedPath(model.get(), city, CityGMLDataImportConfig::LodMax);
    // Setting the time needs an open file, and the file closes when the lambda ends. An ASSERT in
    // here leaves only the lambda, not the test.
    const auto setModified = [&path](const QDateTime& time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    // Both names must have the same length, so that the file keeps its size and only its contents
    // differ. The check that the old name occurs keeps the rewrite from changing nothing.
    const auto rename = [&path](const char* from, const char* to) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };

    // An hour back lies clearly before the conversion begins, so the case of a stamp at or after
    // its start is left for later in the test.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    setModified(past);
    auto configs = connectCity(city);
    ASSERT_EQ(configs.size(), 2u);
    const std::string first = inode(converted);
    ASSERT_FALSE(first.empty());
    rename("House 1", "House 9");
    // The same QDateTime is used again, so both size and modification time equal those of the
    // source first converted.
    setModified(past);
    configs = connectCity(city);
    ASSERT_EQ(configs.size(), 2u);
    const std::string second = inode(converted);
    EXPECT_NE(second, first) << "converted again";
    // The new name in the imported row shows that the second conversion read the rewritten source,
    // not just that a new file was made.
    ASSERT_TRUE(configs[0]->import(nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(rows(L"Buildings", L"Name").at(L"house1"), L"House 9");

    // Stamped in the future: the unchanged contents let the conversion be reused, changed ones not.
    const QDateTime future = QDateTime::currentDateTime().addSecs(3600);
    // The stamp moves from the past to the future, which by itself calls for a third conversion.
    // The next connection finds the same stamp and contents and reuses it.
    setModified(future);
    ASSERT_EQ(connectCity(city).size(), 2u);
    const std::string third = inode(converted);
    EXPECT_NE(third, second) << "converted again";
    ASSERT_EQ(connectCity(city).size(), 2u);
    EXPECT_EQ(inode(converted), third) << "reused";
    // Size and stamp are again unchanged, so only comparing the contents can tell this source from
    // the last one.
    rename("House 9", "House 8");
    setModified(future);
    ASSERT_EQ(connectCity(city).size(), 2u);
    EXPECT_NE(inode(converted), third) << "converted again";
}

// Each case builds a city with one flaw the conversion passes over, connects it twice and looks
// for the message that names the flaw. The second connection can find a converted file already
// there and must still report it.
TEST_F(CityGmlImport, WhatTheConversionLeavesOutIsNamedOnEveryConnection)
{
    // A relief of 3 x 3 cells of 10 m without its middle cell (a hole the surface fills), and a
    // triangle standing upright on its southern edge.
    CityOptions place;
    std::string triangles;
    // Corners are given in metres from the origin. The ring repeats its first point at the end,
    // because a GML ring must be closed.
    auto triangle = [&](std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c) {
        auto at = [&](std::array<double, 3> p) {
            return std::array<double, 3>{place.x0 + p[0], place.y0 + p[1], p[2]};
        };
        triangles += "<gml:Triangle><gml:exterior><gml:LinearRing><gml:posList srsDimension=\"3\">" +
                     cityPosList({at(a), at(b), at(c)}) +
                     "</gml:posList></gml:LinearRing></gml:exterior></gml:Triangle>";
    };
    // Heights of a tilted plane: cells share their corners.
    auto ground = [](double x, double y) { return std::array<double, 3>{x, y, 1 + 0.01 * x + 0.02 * y}; };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Leaving out the middle cell gives a closed hole of 10 by 10 m, the 100.0 square
            // units of the last case. The eight other cells make 16 triangles.
            if (i == 1 && j == 1) {
                continue;
            }
            const double x = i * 10.0, y = j * 10.0;
            triangle(ground(x, y), ground(x + 10, y), ground(x + 10, y + 10));
            triangle(ground(x, y), ground(x + 10, y + 10), ground(x, y + 10));
        }
    }
    // All three corners have y = 0, so the triangle has no area seen from above. Two of them are
    // corners of the first cell, which attaches it to the relief.
    triangle(ground(0, 0), ground(10, 0), {5, 0, 6});
    const std::string relief =
        "<dem:ReliefFeature gml:id=\"cliff\"><dem:lod>2</dem:lod><dem:reliefComponent><dem:TINRelief "
        "gml:id=\"cliff_tin\"><dem:lod>2</dem:lod><dem:tin><gml:TriangulatedSurface><gml:trianglePatches>" +
        triangles +
        "</gml:trianglePatches></gml:TriangulatedSurface></dem:tin></dem:TINRelief></dem:reliefComponent>"
        "</dem:ReliefFeature>";
    // Texture and member go into the city's options; named is the piece of text that one of the
    // messages must contain.
    struct Case
    {
        const char* name;
        std::string texture;
        std::string member;
        const wchar_t* named;
    } cases[] = {
        {"a texture image that is missing", "tex/missing.png", "", L"Texture 'tex/missing.png'"},
        {"a texture named by a Windows path", "C:\\tex\\wall.png", "", L"C:\\tex\\wall.png"},
        {"a relief with an upright triangle", "", relief, L"1 vertical triangle(s) left out"},
        {"a relief with a hole", "", relief, L"1 hole(s) of 100.0 square units in all are filled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CityOptions o;
        o.buildings = 2;
        o.texture = c.texture;
        o.extraMember = c.member;
        // The file name is the first twelve characters of the case name. Both relief cases come
        // out as "a relief wit" and have equal contents, so they share one file.
        const std::wstring file = root + kvo::U2W(std::string(c.name).substr(0, 12) + ".gml");
        ASSERT_TRUE(writeCity(kvo::W2U(file), o));
        for (int connection = 0; connection < 2; ++connection) {
            MessageList messages;
            EXPECT_FALSE(connectCity(file, &messages).empty());
            // One matching message is enough, since a city can give several: the relief has both
            // the upright triangle and the hole.
            EXPECT_TRUE(
                std::any_of(messages.messages.begin(), messages.messages.end(),
                            [&](const std::wstring& m) { return m.find(c.named) != std::wstring::npos; }))
                << "connection " << connection << ": " << kvo::W2U(joined(messages.messages));
        }
    }
}

// The level is part of the configuration, so copies that differ only in lod lead to separate
// converted files for one source. The test also covers the defaults of a new configuration and its
// way through JSON.
TEST_F(CityGmlImport, EachLevelOfDetailHasItsConvertedFile)
{
    const std::wstring city = writeTexturedCity(2);
    CityGMLDataImportConfig fresh(model.get());
    EXPECT_EQ(fresh.lod, CityGMLDataImportConfig::LodMax);
    EXPECT_EQ(fresh.zHandling, 2);
    EXPECT_EQ(fresh.sourceGeometryZFdoExpression, L"0.0");

    auto max = connectCity(city).at(0);
    // Copying keeps the connection to the city and changes the level alone.
    auto two = std::make_shared<CityGMLDataImportConfig>(*max);
    two->lod = CityGMLDataImportConfig::Lod2;
    auto one = std::make_shared<CityGMLDataImportConfig>(*max);
    one->lod = CityGMLDataImportConfig::Lod1;
    // Opening the source database is enough to make the converted file for a level; no import is
    // needed. The file for LodMax comes from the connection above.
    ASSERT_TRUE(two->srcDb());
    ASSERT_TRUE(one->srcDb());
    for (auto lod :
         {CityGMLDataImportConfig::Lod1, CityGMLDataImportConfig::Lod2, CityGMLDataImportConfig::LodMax}) {
        EXPECT_TRUE(kvo::File::IsFile(CityGMLDataImportConfig::ConvertedPath(model.get(), city, lod))) << lod;
    }
    // The city has no LOD1 geometry: nothing to import at that level.
    uint64_t inserted = 9;
    ASSERT_TRUE(one->import(nullptr, &inserted, nullptr, nullptr, true));
    EXPECT_EQ(inserted, 0u);

    // The level travels with the configuration.
    kvo::Dom json;
    two->toJson(json);
    EXPECT_EQ(json[L"Config"][L"lod"].asInt(), 2);
    // Create chooses the class from the JSON, and the cast gives null if it is not the CityGML
    // one, which the next check catches.
    auto back = std::dynamic_pointer_cast<CityGMLDataImportConfig>(
        kvo::api::DataImportConfig::Create(model.get(), json));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lod, CityGMLDataImportConfig::Lod2);
}

// A good city is imported first, then its file is overwritten with bad contents. Connecting must
// offer nothing and give one message with the reason, and an import through the configuration from
// before must fail without touching the rows already there.
TEST_F(CityGmlImport, BrokenAndRefusedFilesSayWhyAndKeepTheEarlierImport)
{
    const std::wstring city = writeTexturedCity();
    // This configuration comes from the intact file and is used again below, when the same path
    // holds broken contents.
    auto buildings = connectCity(city).at(0);
    ASSERT_TRUE(buildings->import(nullptr, nullptr, nullptr, nullptr, true));
    const auto before = rows(L"Buildings", L"ModelUri");
    // The broken variants are made from the intact text, so each differs from a working city by
    // its one defect.
    const std::string text = fileText(city);

    struct Case
    {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"truncated", text.substr(0, text.size() / 2), "not well formed"},
        {"a DTD with an entity",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
             text.substr(text.find("<core:CityModel")),
         "DTD"},
    };
    int step = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The stream is a temporary that is destroyed at the end of the statement, so the
            // contents are on disk before the file time is set.
            std::ofstream(kvo::W2U(city), std::ios::trunc) << c.content;
        }
        QFile newer(QString::fromStdWString(city));
        ASSERT_TRUE(newer.open(QIODevice::ReadWrite));
        // The steps grow, 60 seconds for the first case and 120 for the second, so each variant is
        // newer than the one before and cannot pass for a source already converted.
        newer.setFileTime(QDateTime::currentDateTime().addSecs(60 * step++),
                          QFileDevice::FileModificationTime);
        newer.close();
        MessageList messages;
        EXPECT_TRUE(connectCity(city, &messages).empty());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(kvo::W2U(messages.messages[0]).find(c.reason), std::string::npos)
            << kvo::W2U(messages.messages[0]);
        // The conversion has to fail before the import removes any row; otherwise the comparison
        // that follows would find the table changed.
        EXPECT_FALSE(buildings->import(nullptr, nullptr, nullptr, nullptr, true));
        EXPECT_EQ(rows(L"Buildings", L"ModelUri"), before) << "nothing of the earlier import is lost";
    }
}

// A city without any city object converts, and the connection says there is nothing to import
// rather than offering nothing without a word.
TEST_F(CityGmlImport, ACityWithoutObjectsSaysThereIsNothingToImport)
{
    const std::wstring city = root + L"empty.gml";
    // The temporary stream closes with the statement, so the whole file is written before the
    // connection reads it.
    std::ofstream(kvo::W2U(city)) << "<?xml version=\"1.0\"?>\n"
                                     "<CityModel xmlns=\"http://www.opengis.net/citygml/2.0\"></CityModel>\n";
    MessageList messages;
    EXPECT_TRUE(connectCity(city, &messages).empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    // The message gives the file name without its folder.
    EXPECT_EQ(kvo::W2U(messages.messages[0]),
              "The CityGML file empty.gml holds no city object with geometry: nothing to import.");
}

// A solid whose surface members are xlinks to the polygons of the boundary surfaces names each
// face twice: the model has each face once, as the same city without the solid.
TEST_F(CityGmlImport, ASolidOfLinksToItsSurfacesGivesEachFaceOnce)
{
    CityOptions o;
    o.buildings = 2;
    o.solidOfLinks = true;
    const std::wstring city = root + L"linked.gml";
    ASSERT_TRUE(writeCity(kvo::W2U(city), o));
    auto buildings = connectCity(city).at(0);
    ASSERT_TRUE(buildings->import(nullptr, nullptr, nullptr, nullptr, true))
        << kvo::W2U(buildings->importError());
    const std::wstring folder =
        model->Db()->ResolveInternalResourcePath(std::wstring(buildings->getResourcePath()).substr(1)) + L"/";
    // Both houses are checked, so a face counted twice in either one would show as more than 16
    // triangles.
    for (const wchar_t* house : {L"house0", L"house1"}) {
        SCOPED_TRACE(kvo::W2U(house));
        kvo::SffFile sff;
        ASSERT_TRUE(kvo::SffFile::Read(folder + house + L".sff", sff));
        // Ground and four walls of two triangles, two gable walls of two, two roof triangles.
        EXPECT_EQ(sff.triangleCount(), 16u);
    }
    // The ground face still gives the footprint: the house's 10 x 8 m plan.
    kvo::CityObject house(model->Db(), std::wstring(L"Buildings"));
    const fdo::Expression house1 = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"house1"));
    ASSERT_TRUE(house.querySequential(&house1) && house.readNext());
    const ymr::BBox2d plan = house.getGeometry()->GetBBox2d();
    // house1 stands 20 m east of the origin at 500000, so its plan runs from 500020 to 500030 and
    // from 5400000 to 5400008.
    EXPECT_EQ(plan.min[0], 500020);
    EXPECT_EQ(plan.max[0], 500030);
    EXPECT_EQ(plan.min[1], 5400000);
    EXPECT_EQ(plan.max[1], 5400008);
    house.endQuery();
}

// A house 10 m east, 8 m north and 6 m high with its base at 40 m, near Tokyo, in geographic
// coordinates: each point as latitude, longitude, height when latFirst, else longitude first.
std::string geographicCity(const std::string& srsName, bool latFirst, double lon0, double lat0)
{
    // Metres per degree: a degree of longitude shrinks with the cosine of the latitude. At 35.6812
    // degrees it is about 90,420 m, so 10 m east are about 0.00011 degrees. The test that uses
    // this city repeats both formulas, and the two places must stay equal for its expected corners
    // to fit.
    const double perLon = 111320 * std::cos(lat0 * std::acos(-1.0) / 180), perLat = 110574;
    const auto pos = [&](std::initializer_list<std::array<double, 3>> pts) {
        std::string s;
        char buf[96];
        std::vector<std::array<double, 3>> ring(pts);
        // Callers give each corner once; the closing point is added here.
        ring.push_back(ring.front());
        for (const auto& p : ring) {
            const double lon = lon0 + p[0] / perLon, lat = lat0 + p[1] / perLat;
            // Ten decimals of a degree are about a hundredth of a millimetre, far below the
            // tolerance of 0.01 m in the test. Height comes last in both axis orders, with the
            // base of 40 m added.
            std::snprintf(buf, sizeof buf, "%s%.10f %.10f %.3f", s.empty() ? "" : " ", latFirst ? lat : lon,
                          latFirst ? lon : lat, 40 + p[2]);
            s += buf;
        }
        return s;
    };
    using P = std::array<double, 3>;
    // Small letters are the corners of the base, capitals the same corners 6 m higher.
    const P a{0, 0, 0}, b{10, 0, 0}, c{10, 8, 0}, d{0, 8, 0}, A{0, 0, 6}, B{10, 0, 6}, C{10, 8, 6},
        D{0, 8, 6};
    // Each ring runs anticlockwise seen from outside the house. The ground goes a, d, c, b and so
    // faces down, while the roof goes A, B, C, D and faces up.
    const std::pair<const char*, std::string> faces[] = {
        {"GroundSurface", pos({a, d, c, b})}, {"WallSurface", pos({a, b, B, A})},
        {"WallSurface", pos({b, c, C, B})},   {"WallSurface", pos({c, d, D, C})},
        {"WallSurface", pos({d, a, A, D})},   {"RoofSurface", pos({A, B, C, D})}};
    // The system is named only on the envelope and not on the polygons, so the reader has to take
    // it from there. The corners 0 0 0 and 1 1 1 do not bound the house.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\" "
                      "xmlns:bldg=\"http://www.opengis.net/citygml/building/2.0\" "
                      "xmlns:gml=\"http://www.opengis.net/gml\">\n"
                      "<gml:boundedBy><gml:Envelope srsName=\"" +
                      srsName +
                      "\" srsDimension=\"3\"><gml:lowerCorner>0 0 0</gml:lowerCorner>"
                      "<gml:upperCorner>1 1 1</gml:upperCorner></gml:Envelope></gml:boundedBy>\n"
                      "<core:cityObjectMember><bldg:Building gml:id=\"kiosk\">";
    for (const auto& [kind, ring] : faces) {
        out += std::string("<bldg:boundedBy><bldg:") + kind +
               "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior>"
               "<gml:LinearRing><gml:posList srsDimension=\"3\">" +
               ring +
               "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>"
               "</gml:MultiSurface></bldg:lod2MultiSurface></bldg:" +
               kind + "></bldg:boundedBy>\n";
    }
    return out + "</bldg:Building></core:cityObjectMember>\n</core:CityModel>\n";
}

// National data in a geographic system whose axis order is latitude first (EPSG:6697 with its
// heights, EPSG:4326 as a URN) lands where PROJ puts it, as does the short "EPSG:4326" name
// that GML reads longitude first: its footprint and its 3D model.
TEST_F(CityGmlImport, GeographicCitiesAreReadInTheAxisOrderTheirSystemDefines)
{
    const double lon0 = 139.7671, lat0 = 35.6812;
    const double perLon = 111320 * std::cos(lat0 * std::acos(-1.0) / 180), perLat = 110574;
    // The expected corners: PROJ (through GDAL) from longitude and latitude into UTM zone 54.
    OGRSpatialReferenceH wgs = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRImportFromEPSG(wgs, 6668), OGRERR_NONE);
    ASSERT_EQ(OSRImportFromEPSG(utm, 32654), OGRERR_NONE);
    // Without this setting GDAL 3 would follow the axis order of EPSG:6668, latitude first, while
    // the loop below passes longitude first.
    OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(utm, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH toUtm = OCTNewCoordinateTransformation(wgs, utm);
    ASSERT_TRUE(toUtm);
    ymr::BBox2d expected;
    // All four corners are needed: the UTM grid is slightly turned against north here, so the
    // extremes of the box come from different corners.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 8.0}, {0.0, 8.0}}) {
        double e = lon0 + x / perLon, n = lat0 + y / perLat;
        // The transformation overwrites e and n in place, turning degrees into easting and
        // northing.
        ASSERT_TRUE(OCTTransform(toUtm, 1, &e, &n, nullptr));
        expected.add(ymr::Vec<2, double>{{e, n}});
    }
    OCTDestroyCoordinateTransformation(toUtm);
    OSRDestroySpatialReference(wgs);
    OSRDestroySpatialReference(utm);

    kvo::api::NewCityModelConfig tokyo;
    // The model has to be in UTM zone 54, the system of the expected corners, so it replaces the
    // one the fixture made.
    tokyo.modelCSCode = L"UTM84-54N";
    model = createModel(L"Tokyo", tokyo);
    ASSERT_TRUE(model);
    struct Case
    {
        const char* srsName;
        bool latFirst;
    } cases[] = {
        {"http://www.opengis.net/def/crs/EPSG/0/6697", true},
        {"urn:ogc:def:crs:EPSG::4326", true},
        {"EPSG:4326", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.srsName);
        // A file of its own for each case, so that no case meets the conversion of another.
        const std::wstring city = root + L"kiosk" + std::to_wstring(n++) + L".gml";
        writeFile(city, geographicCity(c.srsName, c.latFirst, lon0, lat0));
        auto configs = connectCity(city);
        // There is no relief in this city, so the buildings are all that is offered.
        ASSERT_EQ(configs.size(), 1u);
        auto buildings = configs[0];
        ASSERT_TRUE(buildings->import(nullptr, nullptr, nullptr, nullptr, true))
            << kvo::W2U(buildings->importError());

        kvo::CityFeature kiosk(model->Db(), std::wstring(L"Buildings"));
        // All three cases import into one model under the same gml:id, so the row is found by the
        // guid of the configuration that brought it in.
        const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(buildings->guid());
        ASSERT_TRUE(kiosk.querySequential(&filter) && kiosk.readNext());
        const ymr::BBox2d plan = kiosk.getGeometry()->GetBBox2d();
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(plan.min[k], expected.min[k], 0.01) << k;
            EXPECT_NEAR(plan.max[k], expected.max[k], 0.01) << k;
        }
        // The model, through its placement, covers the same ground from 40 m to 46 m.
        ymr::Mat4d place = ymr::Mat4d::identity();
        kiosk.getMat4d(kvo::CityFeature::_ModelTransform(), place);
        kvo::SffFile sff;
        ASSERT_TRUE(
            kvo::SffFile::Read(model->Db()->ResolveInternalResourcePath(kiosk.getModelUri().substr(1)), sff));
        // The footprint, the placement and the model's path are all read from the current row, so
        // the query ends only after them.
        kiosk.endQuery();
        ymr::BBox3d placed;
        for (const auto& mesh : sff.meshes) {
            for (const auto& v : mesh.vertices) {
                ymr::Vec<3, double> p;
                for (int r = 0; r < 3; ++r) {
                    // Column 3 holds the shift and the first three columns turn or scale the
                    // vertex. Placed points are compared because the vertices alone do not say
                    // where the house stands.
                    p[r] = place(r, 0) * v.position[0] + place(r, 1) * v.position[1] +
                           place(r, 2) * v.position[2] + place(r, 3);
                }
                placed.add(p);
            }
        }
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(placed.min[k], expected.min[k], 0.01) << k;
            EXPECT_NEAR(placed.max[k], expected.max[k], 0.01) << k;
        }
        // The base was written at 40 m and the roof 6 m above it. Checking Z here shows that the
        // height kept its place in both axis orders.
        EXPECT_NEAR(placed.min[2], 40, 0.01);
        EXPECT_NEAR(placed.max[2], 46, 0.01);
    }
}

} // namespace
