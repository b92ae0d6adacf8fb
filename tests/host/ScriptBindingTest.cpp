/*
 * Drives the host's script objects from a script engine and checks the results from both sides: as
 * script values, and in the files and database rows they leave behind. The fixture builds a
 * manager on temporary folders, installs the host objects into the engine and offers two helpers,
 * one for code that must succeed and one for code that must throw. Tests then create a model at
 * dbPath and import, export or measure with it. Failures reach a script in different ways, as a
 * thrown error, as null or false, or as messages in a result, and the tests pin which one applies.
 */
#include "host/ScriptHost.h"
#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"
#include "core_api/Import/Vector/DefaultPropertyMapping.h"
#include "core_api/Import/Vector/PropertyMappingRegistry.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/DataSource.h"
#include "YMR_Data/Layer.h"

#include "QtPrinters.h"
#include "support/CityGmlFiles.h"
#include "support/RasterFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScriptEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A manager on a temporary user data folder and resource tree, with the host's script
// objects in an engine.
class ScriptBindingTest : public ::testing::Test
{
protected:
    // The order matters: the folders and the style file are on disk before the manager is pointed
    // at them, and the manager is set up before scripts can reach it through the host objects.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString resources = m_dir.filePath("resources/");
        ASSERT_TRUE(QDir().mkpath(resources + "assets"));
        ASSERT_TRUE(QDir().mkpath(resources + "styles"));
        QFile style(resources + "styles/Default.style.json");
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
        // The only file in the resource tree. A new model is expected to hold its own copy under
        // styles/ in its data folder.
        style.write("{\"name\": \"Default\"}\n");
        style.close();
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("data")));
        ASSERT_TRUE(m_manager.setUserDataFolder(kvo::fromQ(m_dir.filePath("data")).c_str()));
        ASSERT_TRUE(m_manager.setResourceDataFolder(kvo::fromQ(resources).c_str()));

        // Printed lines are kept in the fixture, so a test can compare them. One print call gives
        // one line, whatever its number of arguments.
        m_host.setPrinter([this](const QString& line) { m_printed << line; });
        m_host.install(m_engine);
        m_engine.globalObject().setProperty("dbPath", path("Town"));
    }

    // The name serves as folder and as file: "Town" gives data/Town/Town.sqlite. SetUp makes only
    // data, so the folder of the model comes into being with the model.
    QString path(const QString& name) const
    {
        return m_dir.filePath("data/" + name + "/" + name + ".sqlite");
    }

    // Evaluates code that must not throw.
    QScriptValue run(const QString& code)
    {
        // When the code throws, evaluate returns the thrown value, so the same result serves as
        // the failure text here and as the error text in error().
        const QScriptValue result = m_engine.evaluate(code);
        EXPECT_FALSE(m_engine.hasUncaughtException())
            << code.toStdString() << "\n  threw: " << result.toString().toStdString();
        // An uncaught exception stays set in the engine until it is cleared. Without this, one
        // failure would also be reported by the next call.
        m_engine.clearExceptions();
        return result;
    }
    // Evaluates code that must throw; returns the error's text.
    QString error(const QString& code)
    {
        const QScriptValue result = m_engine.evaluate(code);
        EXPECT_TRUE(m_engine.hasUncaughtException()) << code.toStdString();
        m_engine.clearExceptions();
        return result.toString();
    }

    // The member order is the lifetime order. Destruction runs backwards: the host objects, then
    // the engine with the wrappers it owns, then the manager, and the folder with the databases
    // last. m_host takes a reference to m_manager and so must be declared after it.
    QTemporaryDir m_dir;
    kvo::api::CoreCityModelManager m_manager;
    QScriptEngine m_engine;
    ymr::host::ScriptHost m_host{m_manager};
    QStringList m_printed;
};

TEST_F(ScriptBindingTest, HostObjectAndPrint)
{
    run("print('folders', host.userDataFolder, host.resourceDataFolder, 42, null)");
    ASSERT_EQ(m_printed.size(), 1);
    // The user data folder was set without a closing slash and comes back with one; the resource
    // folder already had one and gets no second.
    EXPECT_EQ(m_printed[0],
              QString("folders %1/ %2 42 null").arg(m_dir.filePath("data"), m_dir.filePath("resources/")));
}

TEST_F(ScriptBindingTest, CreateGivesAModelWithTheConfiguration)
{
    run("var m = host.models.create({description: 'Old town', userCS: 'UTM84-32N',"
        " boundary: [500000, 5400000, 501000, 5401500]}, dbPath)");
    // The configuration gives no name, so the model takes the base name of its file.
    EXPECT_EQ(run("m.name").toString(), "Town");
    EXPECT_EQ(run("m.uri").toString(), path("Town"));
    EXPECT_EQ(run("m.description").toString(), "Old town");
    EXPECT_EQ(run("m.userCS").toString(), "UTM84-32N");
    // The order is smallest x, smallest y, largest x, largest y, and the numbers come back
    // unrounded.
    EXPECT_EQ(run("JSON.stringify(m.boundary)").toString(), "[500000,5400000,501000,5401500]");
    // Sky type, unit system and generation time are not in the configuration: these are the values
    // a new model starts with.
    EXPECT_EQ(run("m.skyType").toInt32(), 2);
    EXPECT_EQ(run("m.unitSystem").toInt32(), 12);
    EXPECT_EQ(run("m.generationTime").toString(), "");
    EXPECT_TRUE(run("host.models.isOpen(dbPath)").toBool());

    const QString dataFolder = run("m.dataFolder").toString();
    EXPECT_TRUE(QFileInfo(dataFolder + "styles/Default.style.json").isFile());
    EXPECT_EQ(run("m.stylesFolder").toString(), dataFolder + "styles/");
    EXPECT_EQ(run("m.skiesFolder").toString(), dataFolder + "styles/Library/Skies/");
    EXPECT_TRUE(QFileInfo(run("m.tempFolder").toString()).isDir());
    // Only a lower bound, so the check holds whether or not files beside the database are counted.
    EXPECT_GE(run("m.bytesOnDisk").toNumber(), double(QFileInfo(path("Town")).size()));

    // A path whose model is open cannot be created again.
    EXPECT_TRUE(run("host.models.create({}, dbPath)").isNull());
    EXPECT_TRUE(error("host.models.create('Town', dbPath)").contains("configuration object"));
    // A path of its own, so that the model already open at dbPath cannot be the reason for the
    // refusal. Bad arguments throw, while an open path only gives null.
    EXPECT_TRUE(error("host.models.create({boundary: [1, 2]}, dbPath + 'x')").contains("boundary"));
}

TEST_F(ScriptBindingTest, PropertiesRoundTrip)
{
    // One model serves all rows, and their order counts: each row that clears a property follows
    // one that set it, so clearing is tested on a value that was really there.
    run("var m = host.models.create({}, dbPath)");
    struct Case
    {
        const char* property;
        const char* value;    // script text assigned
        const char* readBack; // JSON of what the property gives afterwards
    } cases[] = {
        {"description", "'Harbour district'", "\"Harbour district\""},
        {"description", "''", "\"\""},
        {"userCS", "'UTM84-32N'", "\"UTM84-32N\""},
        {"userCS", "''", "\"LL84\""}, // cleared: the model database's own system
        {"unitSystem", "4", "4"},
        {"skyType", "1", "1"},
        {"skyTexture", "'skies/dusk.dds'", "\"skies/dusk.dds\""},
        {"maxTileSize", "256.5", "256.5"},
        {"defaultTerrainStyle", "'Satellite'", "\"Satellite\""},
        {"generationTime", "'2024-05-01T12:30:00'", "\"2024-05-01T12:30:00\""},
        {"generationTime", "''", "\"\""},
        {"boundary", "[-10.5, 20, 30, 40.25]", "[-10.5,20,30,40.25]"},
        {"boundary", "null", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + c.value);
        run(QString("m.%1 = %2").arg(c.property, c.value));
        // Comparing JSON text checks the type along with the value: a number reads back as 4,
        // while a string would read back as "4" in quotes.
        EXPECT_EQ(run(QString("JSON.stringify(m.%1)").arg(c.property)).toString(), c.readBack);
    }
}

TEST_F(ScriptBindingTest, BadValuesAndClosedModelsAreScriptErrors)
{
    run("var m = host.models.create({description: 'kept'}, dbPath)");
    struct Case
    {
        const char* statement;
        const char* message;
    } cases[] = {
        {"m.userCS = 'NO-SUCH-SYSTEM'", "unknown coordinate system"},
        {"m.generationTime = 'yesterday'", "not an ISO 8601 date"},
        {"m.boundary = [1, 2, 3]", "a boundary is"},
        {"m.boundary = [0, 0, 'x', 1]", "a boundary is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_TRUE(error(c.statement).contains(c.message));
    }
    // A refused assignment leaves the model as it was. The user system was not given at creation,
    // so it still reads as LL84.
    EXPECT_EQ(run("m.userCS").toString(), "LL84");
    EXPECT_EQ(run("m.description").toString(), "kept");

    // The script object outlives the model it wrapped. After close() it still answers closed, but
    // reading or writing a model property throws.
    run("m.close()");
    EXPECT_TRUE(run("m.closed").toBool());
    EXPECT_TRUE(error("m.name").contains("the model is closed"));
    EXPECT_TRUE(error("m.description = 'x'").contains("the model is closed"));
}

TEST_F(ScriptBindingTest, ExceptionsOfTheModelBecomeScriptErrors)
{
    // A model without manager or database whose description getter throws a C++ exception. The
    // exception must be turned into a script error before it reaches the engine's own code.
    struct NoCityRow : kvo::api::CoreCityModel
    {
        std::wstring getDescription() const override
        {
            throw std::runtime_error("Could not access model item in database.");
        }
    };
    // With script ownership the engine deletes the wrapper, and the wrapper's shared pointer then
    // releases the model, so nothing here needs a delete.
    m_engine.globalObject().setProperty(
        "broken", m_engine.newQObject(new ymr::host::ScriptModel(std::make_shared<NoCityRow>()),
                                      QScriptEngine::ScriptOwnership));
    // "Error: " is what a script Error object puts before its message; the rest is the unchanged
    // text of the C++ exception.
    EXPECT_EQ(error("broken.description").toStdString(), "Error: Could not access model item in database.");
    // The value of the last statement run is the result of evaluate, so 'caught' shows that a
    // script can handle the error itself.
    EXPECT_EQ(run("try { broken.description; 'no' } catch (e) { 'caught' }").toString(), "caught");
}

TEST_F(ScriptBindingTest, CloseReopenListAndRemove)
{
    m_engine.globalObject().setProperty("otherPath", path("Bay"));
    run("var m = host.models.create({userCS: 'UTM84-32N'}, dbPath);"
        "m.description = 'saved'; m.generationTime = '2023-01-02T03:04:05'; m.boundary = [1, 2, 3, 4];"
        "var other = host.models.create({}, otherPath);");
    // Town was created first, so the list does not follow the order of creation.
    EXPECT_EQ(run("host.models.openModels().map(function (x) { return x.name }).join()").toString(),
              "Bay,Town");

    // Open again while held: the same model, so closing one wrapper leaves it open.
    run("var again = host.models.open(dbPath); m.close()");
    EXPECT_TRUE(run("host.models.isOpen(dbPath)").toBool());
    // Removing a model that is still held gives false and leaves it alone; it does not throw.
    EXPECT_FALSE(run("host.models.remove(dbPath)").toBool());
    run("again.close()");
    m_engine.collectGarbage(); // the wrappers that openModels() handed out
    EXPECT_FALSE(run("host.models.isOpen(dbPath)").toBool());
    EXPECT_EQ(run("host.models.openModels().length").toInt32(), 1);

    // All holders are gone, so this reads the model from disk. Nothing was saved explicitly: both
    // the creation values and the later assignments must have been stored already.
    run("m = host.models.open(dbPath)");
    EXPECT_EQ(
        run("[m.description, m.userCS, m.generationTime, JSON.stringify(m.boundary)].join('|')").toString(),
        "saved|UTM84-32N|2023-01-02T03:04:05|[1,2,3,4]");
    run("m.close()");
    m_engine.collectGarbage();

    // Removal takes the database and the Town.files folder beside it. Afterwards opening gives
    // null and a second removal gives false.
    EXPECT_TRUE(run("host.models.remove(dbPath)").toBool());
    EXPECT_FALSE(QFileInfo::exists(path("Town")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("data/Town/Town.files")));
    EXPECT_TRUE(run("host.models.open(dbPath)").isNull());
    EXPECT_FALSE(run("host.models.remove(dbPath)").toBool());
}

// Import with mappings, import again, classify: what the demo's import tour does, on a
// GeoJSON file of five buildings with heights in feet.
TEST_F(ScriptBindingTest, ImportMapReimportAndClassify)
{
    // The registry is reached by a static call and not through the fixture's manager, so each test
    // that imports features registers the mapper before its first import.
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    QFile source(m_dir.filePath("buildings.geojson"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("{\"type\": \"FeatureCollection\", \"features\": [\n");
    // In metres these are 3.048, 6.096, 9.144, 30.48 and 33.528. The wide gap in the middle makes
    // the two classes below unequal in count.
    const double feet[] = {10, 20, 30, 100, 110};
    for (int i = 0; i < 5; ++i) {
        const double x = 8.5 + i * 0.01;
        // A closed ring of five points, the last equal to the first. Building 0 spans 8.500 to
        // 8.505 and building 1 spans 8.510 to 8.515, so neighbours never touch. Three fixed
        // decimals keep rounding noise out of the file.
        const QString ring =
            QStringLiteral("[[[%1, 47.0], [%2, 47.0], [%2, 47.005], [%1, 47.005], [%1, 47.0]]]")
                .arg(x, 0, 'f', 3)
                .arg(x + 0.005, 0, 'f', 3);
        // The comma goes in front of each feature but the first, which keeps the array valid JSON.
        // For i = 1 the line starts with a comma and holds code "B1" and h 20.
        source.write(
            QStringLiteral("%1{\"type\": \"Feature\", \"properties\": {\"code\": \"B%2\", \"h\": %3}, "
                           "\"geometry\": {\"type\": \"Polygon\", \"coordinates\": %4}}\n")
                .arg(i ? "," : "")
                .arg(i)
                .arg(feet[i])
                .arg(ring)
                .toUtf8());
    }
    source.write("]}\n");
    source.close();
    m_engine.globalObject().setProperty("src", source.fileName());

    // A mapping is either a plain column name or an object with an expression and its unit of
    // measure; the unit is what turns the feet into metres.
    run("var m = host.models.create({name: 'Town'}, dbPath); m.unitSystem = 2;"
        "var maps = {ExternalID: 'code', RoofHeight: {expression: 'h', uom: 'ft'}};");
    const QScriptValue first = run("m.importFile(src, 'Buildings', maps)");
    EXPECT_EQ(first.property("inserted").toInt32(), 5) << first.property("messages").toString().toStdString();
    // Without arguments the sources the model remembers are read again. The five features are
    // matched to those already there: none inserted, five updated, none removed.
    const QScriptValue again = run("m.reimport()");
    EXPECT_EQ(again.property("inserted").toInt32(), 0);
    EXPECT_EQ(again.property("updated").toInt32(), 5);
    EXPECT_EQ(again.property("removed").toInt32(), 0);

    const QScriptValue result = first.property("results").property(0);
    EXPECT_EQ(result.property("sourceCoordSys").toString(), "LL84");
    // The extent has the same order as a boundary, so index 0 is the west edge and index 3 the
    // north edge, here 47.0 + 0.005.
    EXPECT_NEAR(result.property("extent").property(0).toNumber(), 8.5, 1e-9);
    EXPECT_NEAR(result.property("extent").property(3).toNumber(), 47.005, 1e-9);

    // A failed import says why, in the messages and in its result.
    const QScriptValue wrong = run("m.importFile(src, 'Buildings', maps, {sourceCoordSys: 'EPSG:999999'})");
    // A failed import does not throw. The script has to look at sources, at messages or at ok in
    // the single results; an unknown class is reported through messages too.
    EXPECT_EQ(wrong.property("sources").toInt32(), 0);
    EXPECT_EQ(
        wrong.property("messages").property(0).toString(),
        "the import of buildings failed: The source coordinate system is unknown: EPSG:999999 (PROJ knows "
        "no coordinate system of this code)");
    EXPECT_FALSE(wrong.property("results").property(0).property("ok").toBool());
    EXPECT_TRUE(run("m.importFile(src, 'Castles').messages[0]").toString().contains("'Castles'"));

    // Feet became metres: equal intervals over 3.048 .. 33.528 split at 18.288.
    const QScriptValue buckets = run("themes.classify(m, 'Buildings', 'RoofHeight', 'equal', 2)");
    // Each interval is (33.528 - 3.048) / 2 = 15.24 wide, so the first ends at 3.048 + 15.24 =
    // 18.288.
    ASSERT_EQ(buckets.property("length").toInt32(), 2);
    EXPECT_NEAR(buckets.property(0).property("lower").toNumber(), 3.048, 1e-9);
    EXPECT_NEAR(buckets.property(0).property("upper").toNumber(), 18.288, 1e-9);
    // The 10, 20 and 30 ft buildings fall into the first class. The 110 ft building lies exactly
    // on the upper end of the last class and must still be counted there.
    EXPECT_EQ(buckets.property(0).property("count").toInt32(), 3);
    EXPECT_EQ(buckets.property(1).property("count").toInt32(), 2);

    // Unlike an import, classify throws on bad arguments and names the word it could not use.
    EXPECT_TRUE(error("themes.classify(m, 'Buildings', 'RoofHeight', 'median', 2)").contains("median"));
    EXPECT_TRUE(
        error("themes.classify(m, 'Buildings', 'NoSuchColumn', 'equal', 2)").contains("NoSuchColumn"));
    EXPECT_TRUE(error("themes.classify(null, 'Buildings', 'RoofHeight', 'equal', 2)").contains("model"));
}

TEST_F(ScriptBindingTest, ImportsByANamedProviderAndCountsTheFeaturesPerClass)
{
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    const QString city = m_dir.filePath("city.gml");
    ASSERT_TRUE(ymrtest::writeCity(city.toStdString()));
    m_engine.globalObject().setProperty("city", city);
    run("var m = host.models.create({name: 'Town'}, dbPath);");
    // ".gml" is GML to the OGR provider first; the script asks for the CityGML provider, and
    // an empty class keeps the one the provider chose.
    const QScriptValue r = run("m.importFile(city, '', {}, {provider: 'CityGML'})");
    EXPECT_EQ(r.property("sources").toInt32(), 1) << r.property("messages").toString().toStdString();
    EXPECT_EQ(r.property("results").property(0).property("targetClass").toString(), "Buildings");
    EXPECT_EQ(r.property("results").property(0).property("inserted").toInt32(), 4);
    // Classes without features do not appear in the counts, so the whole text can be compared.
    EXPECT_EQ(run("JSON.stringify(m.featureCounts())").toString(), "{\"Buildings\":4}");
    // An unknown provider throws, whereas an unknown class only leaves a message in the result.
    EXPECT_TRUE(error("m.importFile(city, '', {}, {provider: 'Nobody'})").contains("no provider reads"));
}

TEST_F(ScriptBindingTest, ReimportNamesTheDataSourcesItCannotRead)
{
    run("var m = host.models.create({name: 'Town'}, dbPath);");
    // The model is already held by the script's m, so rows inserted through this handle are what
    // m.reimport() finds.
    kvo::api::CoreCityModelPtr model = m_manager.openCityModel(kvo::fromQ(path("Town")).c_str(), nullptr);
    ASSERT_TRUE(model);
    struct Row
    {
        const wchar_t* name;
        const wchar_t* guid;
        const wchar_t* kind;
    } rows[] = {{L"bad guid", L"../../elsewhere", L"KVO_FDO_CFG"}, {L"odd kind", nullptr, L"NO_SUCH_KIND"}};
    // Each row has one defect: the first an invalid GUID, the second a fresh GUID but an unknown
    // kind. Each message can therefore have only one cause.
    for (const Row& r : rows) {
        kvo::DataSource row(model->Db());
        row.setName(r.name);
        // The string from CreateGUID is a temporary that lives until the end of this statement, so
        // the pointer is valid throughout the call.
        row.setGUID(r.guid ? r.guid : kvo::StringUtils::CreateGUID().c_str());
        row.setDataProviderGUID(r.kind);
        ASSERT_GT(row.insert(), 0);
    }
    const QScriptValue result = run("m.reimport()");
    // Sources that cannot be read are reported and skipped, not thrown, and the messages come in
    // the order of the rows.
    EXPECT_EQ(result.property("sources").toInt32(), 0);
    const QStringList messages = qscriptvalue_cast<QStringList>(result.property("messages"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("bad guid")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("its GUID is not valid (../../elsewhere)"));
    EXPECT_TRUE(messages[1].contains("its kind NO_SUCH_KIND is unknown")) << messages[1].toStdString();
}

// A height grid and an image made with GDAL, imported as terrain heights and textures and
// listed again: what the demo's raster tour does.
TEST_F(ScriptBindingTest, ImportRastersAndListTheirTiles)
{
    rastertest::Raster grid;
    // 2100 columns are just too many for one tile, which is what makes the import split the grid.
    grid.width = 2100, grid.height = 30, grid.type = GDT_Float32, grid.epsg = 32632;
    grid.originX = 500000, grid.originY = 5000000;
    // Heights depend on the column alone: 400.0 at column 0 and 609.9 at column 2099. The smallest
    // and largest heights of the tiles follow from that.
    grid.value = [](int x, int, int) { return 400.0 + x / 10.0; };
    // The image keeps the origin, the coordinate system and the value function of the grid; only
    // bands, type and width change.
    rastertest::Raster image = grid;
    image.bands = 3, image.type = GDT_Byte, image.width = 64;
    ASSERT_TRUE(rastertest::writeGeoTiff(m_dir.filePath("dem.tif").toStdString(), grid));
    ASSERT_TRUE(rastertest::writeGeoTiff(m_dir.filePath("photo.tif").toStdString(), image));
    m_engine.globalObject().setProperty("dem", m_dir.filePath("dem.tif"));
    m_engine.globalObject().setProperty("photo", m_dir.filePath("photo.tif"));

    run("var m = host.models.create({name: 'Town', modelCS: 'UTM84-32N'}, dbPath);");
    // An empty class leaves the choice to the import, which takes a one-band float grid for
    // terrain heights. The image names its class.
    EXPECT_EQ(run("m.importFile(dem, '').sources").toInt32(), 1);
    EXPECT_EQ(run("m.importFile(photo, 'TerrainTextures').sources").toInt32(), 1);
    const QScriptValue heights = run("m.terrainTiles('TerrainSurfaces')");
    ASSERT_EQ(heights.property("length").toInt32(), 2);
    // The first tile takes 2048 columns, and 2100 - 2048 = 52 remain for the second.
    EXPECT_EQ(heights.property(1).property("cellsX").toInt32(), 52);
    EXPECT_DOUBLE_EQ(heights.property(0).property("minZ").toNumber(), 400.0);
    // The grid is stored as 32-bit floats, so the expected value is the float nearest to 609.9,
    // widened to double. The double 609.9 differs by more than this comparison allows.
    EXPECT_DOUBLE_EQ(heights.property(1).property("maxZ").toNumber(), double(609.9f));
    EXPECT_TRUE(QFileInfo(heights.property(0).property("file").toString()).isFile());
    EXPECT_TRUE(heights.property(0).property("uri").toString().endsWith("1_0_0.ymrgrd"));
    const QScriptValue textures = run("m.terrainTiles('TerrainTextures')");
    // 64 x 30 pixels fit into one tile, which is stored as .dds although the source was a TIFF.
    ASSERT_EQ(textures.property("length").toInt32(), 1);
    EXPECT_TRUE(textures.property(0).property("uri").toString().endsWith(".dds"));
    EXPECT_TRUE(error("m.terrainTiles('Buildings')").contains("Buildings"));
}

TEST_F(ScriptBindingTest, TakeOffWithALayerMadeByScript)
{
    // Flat ground at 10 m over 100 m x 100 m (a LandXML TIN, metres, UTM 32N) and a pad 20 m x
    // 30 m at 12 m: 1200 m3 of fill, no cut, a flat 600 m2.
    const QString landXml = QStringLiteral(R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
  <Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter"/></Units>
  <CoordinateSystem epsgCode="32632"/>
  <Surfaces><Surface name="Ground"><Definition surfType="TIN"><Pnts>
    <P id="1">5000000 500000 10</P><P id="2">5000000 500100 10</P>
    <P id="3">5000100 500100 10</P><P id="4">5000100 500000 10</P>
  </Pnts><Faces><F>1 2 3</F><F>1 3 4</F></Faces></Definition></Surface></Surfaces>
</LandXML>)");
    QFile xml(m_dir.filePath("ground.landxml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(landXml.toUtf8());
    xml.close();
    QFile pad(m_dir.filePath("pad.geojson"));
    ASSERT_TRUE(pad.open(QIODevice::WriteOnly));
    // GeoJSON puts the easting first, while the LandXML points above put the northing first. Read
    // that way, the pad at 500040..500060 by 5000040..5000070 lies wholly inside the ground at
    // 500000..500100 by 5000000..5000100.
    pad.write(R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "EPSG:32632"}},
        "features": [{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates":
        [[[500040, 5000040, 12], [500060, 5000040, 12], [500060, 5000070, 12], [500040, 5000070, 12],
          [500040, 5000040, 12]]]}}]})");
    pad.close();
    m_engine.globalObject().setProperty("ground", m_dir.filePath("ground.landxml"));
    m_engine.globalObject().setProperty("pad", m_dir.filePath("pad.geojson"));

    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    run("var m = host.models.create({name: 'Town', modelCS: 'UTM84-32N'}, dbPath);");
    // The surface counts as one feature, not as its two triangles.
    EXPECT_EQ(run("m.importFile(ground, '').inserted").toInt32(), 1);
    EXPECT_EQ(run("m.importFile(pad, 'Coverages').inserted").toInt32(), 1);
    EXPECT_TRUE(error("m.computeQTO([500040, 5000040, 500060, 5000070])").contains("no ground surface"))
        << "no ground layer yet";
    // The class list is separated by semicolons, and one unknown name in it refuses the whole
    // layer. The same layer name is then used again with known classes.
    EXPECT_TRUE(
        error("m.addLayer('Ground (proposed)', 'TerrainSurfaces;NoSuchClass')").contains("NoSuchClass"));
    EXPECT_GT(run("m.addLayer('Ground (proposed)', 'TerrainSurfaces;Coverages')").toNumber(), 0);
    // A layer's prefix names its tile files inside an export's folder.
    for (const char* prefix : {"../up", "a/b", "a\\\\b"}) {
        // The last prefix is escaped twice, once for C++ and once for the script: the script
        // finally sees a, one backslash and b.
        EXPECT_TRUE(
            error(QString("m.addLayer('Pads', 'Coverages', '%1')").arg(prefix)).contains("plain name"))
            << prefix;
    }
    // Script numbers are doubles, which hold an id exactly up to 2 to the power of 53. The id is
    // then used to read the row straight from the database.
    const int64_t pads = int64_t(run("m.addLayer('Pads', 'Coverages', 'Pads')").toNumber());
    const kvo::api::CoreCityModelPtr model =
        m_manager.openCityModel(kvo::fromQ(path("Town")).c_str(), nullptr);
    ASSERT_TRUE(model);
    kvo::Layer layer(model->Db());
    ASSERT_TRUE(layer.queryAndRead(pads));
    EXPECT_EQ(layer.getNamePrefix(), L"Pads");
    const QScriptValue qto = run("m.computeQTO('POLYGON ((500040 5000040, 500060 5000040, 500060 5000070, "
                                 "500040 5000070, 500040 5000040))')");
    // (12 - 10) m x 20 m x 30 m = 1200 m3. The region is exactly the pad's outline, so the slopes
    // around the pad add nothing.
    EXPECT_NEAR(qto.property("fill").toNumber(), 1200, 1e-6);
    EXPECT_NEAR(qto.property("cut").toNumber(), 0, 1e-6);
    EXPECT_NEAR(qto.property("net").toNumber(), 1200, 1e-6);
    EXPECT_NEAR(qto.property("area").toNumber(), 600, 1e-6);
    EXPECT_EQ(qto.property("uncovered").toNumber(), 0);
    EXPECT_EQ(qto.property("notes").property("length").toInt32(), 0);
    // A region reaching 40 m past the ground's edge: the quantities of the rest, and the share
    // that is not covered.
    const QScriptValue past = run("m.computeQTO([500040, 5000040, 500140, 5000070])");
    EXPECT_GT(past.property("fill").toNumber(), 1200) << "the pad and its slopes";
    // The region is 100 m wide, from 500040 to 500140, and the ground ends at 500100: 40 of 100 m
    // are uncovered. The value is a fraction, while the note gives it in per cent.
    EXPECT_NEAR(past.property("uncovered").toNumber(), 0.4, 1e-6);
    EXPECT_TRUE(past.property("notes").property(0).toString().contains("40 % of the region"))
        << past.property("notes").toString().toStdString();
    // A point is valid geometry text but encloses no area, so it cannot serve as a region.
    EXPECT_TRUE(error("m.computeQTO('POINT (1 2)')").contains("region"));

    // A file that names no coordinate system asks for one; once given, the request is gone.
    QFile bare(m_dir.filePath("bare.landxml"));
    ASSERT_TRUE(bare.open(QIODevice::WriteOnly));
    // remove() changes the string it is called on, so it works on a copy of the constant text.
    bare.write(QString(landXml).remove(QStringLiteral("<CoordinateSystem epsgCode=\"32632\"/>")).toUtf8());
    bare.close();
    m_engine.globalObject().setProperty("bare", bare.fileName());
    EXPECT_TRUE(run("m.importFile(bare, '').messages.join('\\n')").toString().contains("coordinate system"));
    // The same file again, now with its system given as an option. The message must be gone, not
    // merely joined by a successful source.
    const QScriptValue given = run("m.importFile(bare, '', {}, {sourceCoordSys: 'UTM84-32N'})");
    EXPECT_EQ(given.property("sources").toInt32(), 1);
    EXPECT_FALSE(given.property("messages").toString().contains("coordinate system"))
        << given.property("messages").toString().toStdString();
}

TEST_F(ScriptBindingTest, AnFbxExportWithoutABoxCoversTheModelsExtent)
{
    // One building and no boundary: the export takes the building's extent.
    QFile source(m_dir.filePath("house.geojson"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(
        R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "EPSG:32632"}},
        "features": [{"type": "Feature", "properties": {"h": 9}, "geometry": {"type": "Polygon", "coordinates":
        [[[500040, 5000040], [500060, 5000040], [500060, 5000070], [500040, 5000070], [500040, 5000040]]]}}]})");
    source.close();
    m_engine.globalObject().setProperty("house", source.fileName());
    m_engine.globalObject().setProperty("fbx", m_dir.filePath("town.fbx"));
    kvo::api::PropertyMappingRegistry::RegisterMapper(&kvo::api::DefaultPropertyMapping::Make);
    run("var m = host.models.create({name: 'Town', modelCS: 'UTM84-32N'}, dbPath);");
    // Fatal on failure, because without the building the model has no extent for the export to
    // fall back on.
    ASSERT_EQ(run("m.importFile(house, 'Buildings', {RoofHeight: 'h'}).inserted").toInt32(), 1);
    const QScriptValue exported = run("m.exportFbx(fbx)");
    ASSERT_TRUE(exported.isObject()) << exported.toString().toStdString();
    EXPECT_GT(QFileInfo(m_dir.filePath("town.fbx")).size(), 0);
    // The offset lies in the building's extent (the box the export was cut to).
    const QScriptValue offset = exported.property("offset");
    // The offset is in the model's own coordinates. Only its range is pinned, not the point chosen
    // inside the building's extent, and 1e-6 allows for rounding at the edges.
    EXPECT_GE(offset.property(0).toNumber(), 500040 - 1e-6);
    EXPECT_LE(offset.property(0).toNumber(), 500060 + 1e-6);
    EXPECT_GE(offset.property(1).toNumber(), 5000040 - 1e-6);
    EXPECT_LE(offset.property(1).toNumber(), 5000070 + 1e-6);
    EXPECT_EQ(exported.property("leftOut").property("length").toInt32(), 0) << "the building is in the file";

    // The model exchange export says what it leaves out, here nothing.
    m_engine.globalObject().setProperty("qmx", m_dir.filePath("town.qmx"));
    const QScriptValue qmx = run("m.exportQmx(qmx)");
    ASSERT_TRUE(qmx.isObject()) << qmx.toString().toStdString();
    // The result names the file just as the script passed it.
    EXPECT_EQ(qmx.property("file").toString(), m_dir.filePath("town.qmx"));
    EXPECT_EQ(qmx.property("leftOut").property("length").toInt32(), 0);
}

} // namespace
