#include "ModelFixture.h"

#include "YMR_Core/Units.h"
#include "YMR_Data/City.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Layer.h"
#include "YMR_Data/TerrainSurface.h"

#include <QFile>

using ymrtest::ModelFixture;

TEST_F(ModelFixture, CityRowRoundTrip)
{
    kvo::City city(&db);
    ASSERT_TRUE(city.isValid());
    EXPECT_TRUE(city.queryIsEmpty()) << "Create makes no City row";
    city.setDescription(L"Old town");
    city.setGeometry(ymr::makeBox2d(1.0, 2.0, 3.0, 4.0));
    city.setSkyType(kvo::SkyType::Texture);
    city.setSkyTex(L"sky/clouds.dds");
    city.setInt(kvo::City::_LengthUnit(), static_cast<int>(kvo::Unit::Foot));
    city.setText(kvo::City::_GenerateDateTime(), L"2024-05-01T10:00:00");
    ASSERT_GT(city.insert(), 0);

    kvo::City read(&db);
    ASSERT_TRUE(read.querySequential());
    ASSERT_TRUE(read.readNext());
    EXPECT_EQ(read.getText(kvo::City::_Description()), L"Old town");
    EXPECT_EQ(read.getInt(kvo::City::_SkyType()), static_cast<int>(kvo::SkyType::Texture));
    EXPECT_EQ(read.getText(kvo::City::_SkyTex()), L"sky/clouds.dds");
    EXPECT_EQ(read.getInt(kvo::City::_LengthUnit()), static_cast<int>(kvo::Unit::Foot));
    EXPECT_DOUBLE_EQ(read.getDouble(kvo::City::_MaxTileSize()), 1000.0) << "the default of a new row";
    EXPECT_TRUE(read.isNull(kvo::City::_DefaultTerrainStyle()));
    EXPECT_FALSE(read.getText(kvo::DatabaseObject::_GUID()).empty());
    const kvo::GeometryBufferPtr boundary = read.getBoundary(false);
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->GetBBox2d(), ymr::makeBox2d(1.0, 2.0, 3.0, 4.0));
    EXPECT_FALSE(read.readNext());

    // Without a stored boundary, the extent of the city objects stands in.
    read.setGeometryNull();
    read.setNull(kvo::City::_SkyTex());
    EXPECT_EQ(read.update(), 1);
    EXPECT_FALSE(read.getBoundary(true)) << "no city objects yet";
    kvo::CityFeature tree(&db, std::wstring(L"Trees"));
    tree.setGeometry(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(-5.0, 0.0, 5.0, 1.0)));
    ASSERT_GT(tree.insert(), 0);
    ASSERT_TRUE(read.queryAndRead(read.getID()));
    EXPECT_TRUE(read.isNull(kvo::City::_SkyTex()));
    EXPECT_FALSE(read.getBoundary(false));
    ASSERT_TRUE(read.getBoundary(true));
    EXPECT_EQ(read.getBoundary(true)->GetBBox2d(), ymr::makeBox2d(-5.0, 0.0, 5.0, 1.0));
}

TEST_F(ModelFixture, CityObjectsFilterAndExtent)
{
    const int16_t trees = db.GetClassID(L"Trees");
    kvo::CityFeature obj(&db, trees);
    struct Seed
    {
        const wchar_t* source;
        const wchar_t* external;
        double x, y;
    } seeds[] = {
        {L"S1", L"t1", 0, 0}, {L"S1", L"t2", 10, 5}, {L"S2", L"t3", 100, 100}, {L"S2", nullptr, -3, 7}};
    for (const Seed& s : seeds) {
        obj.setDataSourceID(s.source);
        obj.setExternalID(s.external);
        obj.setGeometry(kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(s.x, s.y, s.x + 1, s.y + 1)));
        ASSERT_GT(obj.insert(), 0);
    }
    const fdo::Expression s1 = kvo::CityObject::CreateFilterByDataSourceID(L"S1");
    EXPECT_EQ(obj.queryExtent(&s1), ymr::makeBox2d(0, 0, 11, 6));
    EXPECT_EQ(obj.queryExtent(), ymr::makeBox2d(-3, 0, 101, 101));
    const fdo::Expression none = kvo::CityObject::CreateFilterByDataSourceID(L"S9");
    EXPECT_TRUE(obj.queryExtent(&none).isEmpty());

    // The importer's way: one filter, its constant changed per object.
    fdo::Expression byExternal = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"t2"));
    obj.setDataSourceID(L"S3");
    EXPECT_EQ(obj.update(&byExternal), 1);
    *byExternal.ConstantAt(0) = fdo::Value(L"t3");
    obj.setDataSourceID(L"S3");
    EXPECT_EQ(obj.update(&byExternal), 1);
    const fdo::Expression s3 = kvo::CityObject::CreateFilterByDataSourceID(L"S3");
    EXPECT_EQ(obj.queryCount(&s3), 2);

    EXPECT_EQ(obj.remove(nullptr), 0) << "a null filter removes nothing";
    EXPECT_EQ(obj.remove(&s3), 2);
    EXPECT_EQ(obj.queryCount(), 2);

    // Each insert gets a GUID of its own.
    std::set<std::wstring> guids;
    ASSERT_TRUE(obj.querySequential(nullptr, kvo::CityObject::_ExternalID(), false));
    while (obj.readNext()) {
        guids.insert(obj.getText(kvo::DatabaseObject::_GUID()));
    }
    EXPECT_EQ(guids.size(), 2u);
}

TEST_F(ModelFixture, BulksCommitOrRollBack)
{
    kvo::TerrainSurface surface(&db);
    ASSERT_TRUE(surface.isValid());
    ASSERT_TRUE(surface.beginBulk());
    for (int i = 0; i < 10; ++i) {
        surface.setUri((L"tile_" + std::to_wstring(i)).c_str());
        surface.setNumberOfTriangles(i);
        ASSERT_GT(surface.insert(), 0);
    }
    ASSERT_TRUE(surface.endBulk());
    EXPECT_EQ(surface.queryCount(), 10);

    ASSERT_TRUE(surface.beginBulk());
    ASSERT_TRUE(surface.beginBulk());
    EXPECT_EQ(surface.remove(int64_t{1}), 1);
    EXPECT_TRUE(surface.endBulk(true)) << "an inner bulk does not commit";
    surface.setUri(L"extra");
    ASSERT_GT(surface.insert(), 0);
    EXPECT_TRUE(surface.endBulk(false));
    EXPECT_EQ(surface.queryCount(), 10);
    EXPECT_TRUE(surface.queryAndRead(1));
    EXPECT_EQ(surface.getUri(), L"tile_0");
}

TEST_F(ModelFixture, DataSourceKeepsNoPasswordOnDisk)
{
    const std::wstring connection =
        L"FeatureServer=https://maps.example/wfs;Username=ann;Password=s3cr3t-Pw;Timeout=5";
    bool hasUser = false, hasPassword = false;
    std::wstring user, password;
    kvo::DataSource::extractConnectionCredentials(connection, hasUser, user, hasPassword, password);
    EXPECT_TRUE(hasUser);
    EXPECT_EQ(user, L"ann");
    EXPECT_TRUE(hasPassword);
    EXPECT_EQ(password, L"s3cr3t-Pw");

    struct Case
    {
        const char* name;
        const wchar_t* user;
        const wchar_t* password;
        std::wstring expected;
    } cases[] = {
        {"keep both", nullptr, nullptr, connection},
        {"new password", nullptr, L"p;2",
         L"FeatureServer=https://maps.example/wfs;Username=ann;Password=\"p;2\";Timeout=5"},
        {"drop both", L"", L"", L"FeatureServer=https://maps.example/wfs;Timeout=5"},
        {"add to none", L"bo", L"x", L"File=a.sdf;Username=bo;Password=x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring base = std::string(c.name) == "add to none" ? L"File=a.sdf" : connection;
        EXPECT_EQ(kvo::DataSource::replaceConnectionCredentials(base, c.user, c.password), c.expected);
    }

    // A password in the user information of a URL is one too: split off, replaced in place,
    // never stored.
    const std::wstring inUrl = L"FeatureServer=https://ann:s3cr3t@maps.example/wfs;Timeout=5";
    kvo::DataSource::extractConnectionCredentials(inUrl, hasUser, user, hasPassword, password);
    EXPECT_TRUE(hasUser && hasPassword);
    EXPECT_EQ(user + L":" + password, L"ann:s3cr3t");
    EXPECT_EQ(kvo::DataSource::replaceConnectionCredentials(inUrl, nullptr, L""),
              L"FeatureServer=https://ann@maps.example/wfs;Timeout=5");
    EXPECT_EQ(kvo::DataSource::replaceConnectionCredentials(inUrl, L"bo", L"x"),
              L"FeatureServer=https://bo:x@maps.example/wfs;Timeout=5");
    {
        kvo::DataSource row(&db);
        row.setGUID(L"9a8fad5b-d9cb-469f-a165-70867728950e");
        row.setConnectionString(inUrl.c_str());
        const int64_t urlRow = row.insert();
        kvo::DataSource back(&db);
        ASSERT_TRUE(back.queryAndRead(urlRow));
        EXPECT_EQ(back.getConnectionString(),
                  L"FeatureServer=https://ann:*withheld*@maps.example/wfs;Timeout=5");
    }

    kvo::DataSource source(&db);
    source.setGUID(L"0f8fad5b-d9cb-469f-a165-70867728950e");
    source.setDataProviderGUID(L"KVO_FDO_CFG");
    source.setConnectionString(connection.c_str());
    const double x = 1.5;
    source.setPosition(&x, nullptr, &x);
    const bool visible = false;
    source.setVisibility(&visible);
    const int64_t id = source.insert();
    ASSERT_GT(id, 0);

    kvo::DataSource read(&db);
    ASSERT_TRUE(read.queryAndRead(id));
    EXPECT_FALSE(read.isDataProviderGUIDNull());
    const std::wstring stored = read.getConnectionString();
    kvo::DataSource::extractConnectionCredentials(stored, hasUser, user, hasPassword, password);
    EXPECT_EQ(user, L"ann");
    EXPECT_EQ(password, kvo::DataSource::CONNECTION_PASSWORD_SENTINEL);
    double position[3];
    read.getPosition(position, -1.0);
    EXPECT_DOUBLE_EQ(position[0], 1.5);
    EXPECT_DOUBLE_EQ(position[1], -1.0) << "a null component";
    EXPECT_FALSE(read.getVisibility(true));
    db.Close();

    for (const wchar_t* suffix : {L"", L"-wal"}) {
        QFile file(kvo::toQ(path + suffix));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            EXPECT_FALSE(bytes.contains("s3cr3t"));
            EXPECT_FALSE(bytes.contains(QString("s3cr3t").toUtf8()));
        }
    }
}

TEST_F(ModelFixture, LayersNameTheirClasses)
{
    kvo::Layer layer(&db);
    for (const auto& l :
         {std::pair<const wchar_t*, const wchar_t*>{L"Ground", L"TerrainSurfaces;TerrainTextures"},
          {L"Groundwater", L"WaterAreas"},
          {L"Buildings", L"Buildings;NoSuchClass"},
          {L"ground", L"Roads"}}) {
        layer.setName(l.first);
        layer.setClassNames(l.second);
        ASSERT_GT(layer.insert(), 0);
    }
    const fdo::Expression ground = kvo::Layer::CreateFilterByNamePrefix(kvo::Layer::GroundLayerPrefix());
    EXPECT_EQ(layer.queryCount(&ground), 2) << "case-sensitive prefix";
    ASSERT_TRUE(layer.querySequential(&ground));
    ASSERT_TRUE(layer.readNext());
    EXPECT_EQ(layer.getClassIDs(),
              (std::vector<int16_t>{db.GetClassID(L"TerrainSurfaces"), db.GetClassID(L"TerrainTextures")}));
    layer.endQuery();
    EXPECT_FALSE(layer.readNext());

    const fdo::Expression buildings = kvo::Layer::CreateFilterByNamePrefix(L"Buil");
    ASSERT_TRUE(layer.querySequential(&buildings));
    ASSERT_TRUE(layer.readNext());
    EXPECT_EQ(layer.getClassIDs(), std::vector<int16_t>{db.GetClassID(L"Buildings")})
        << "unknown names left out";
}
