// The registry finds a provider for the vector formats users have, by the file's extension,
// and each layer of a file becomes one configuration.

#include "GdalTools.h"
#include "VectorFixture.h"

#include "core_api/Import/DataProviderRegistry.h"

using namespace ymrtest;

namespace {

// The first provider the registry gives for an extension.
std::shared_ptr<kvo::api::IDataProvider> providerFor(const std::wstring& extension)
{
    // Stays null when the registry offers nothing for the extension, so the caller checks it
    // before use.
    std::shared_ptr<kvo::api::IDataProvider> provider;
    auto first = kvo::enumerateWith<std::shared_ptr<kvo::api::IDataProvider>>(
        [&provider](std::shared_ptr<kvo::api::IDataProvider> p) {
            provider = std::move(p);
            // Returning false ends the enumeration at the first provider; if it went on, a later
            // one would overwrite the pointer captured by reference.
            return false;
        });
    kvo::api::DataProviderRegistry::Instance().Enumerate(extension.c_str(), first);
    return provider;
}

} // namespace

TEST_F(VectorFixture, EveryVectorFormatIsFoundByItsExtensionAndImports)
{
    // The squares lie around 9° E, 48° N, inside UTM zone 32N (6° to 12° E), the zone of the
    // fixture's model.
    const std::string wgs84 = path("squares.geojson");
    writeFile(kvo::U2W(wgs84), squaresAround(9.0, 48.0));
    struct Case
    {
        const char* file;
        const char* driver;
        // Extra ogr2ogr arguments. CSV needs GEOMETRY=AS_WKT because GDAL's CSV driver otherwise
        // writes the attributes without their geometry.
        QStringList options;
        const wchar_t* provider; // its name
    };
    const Case cases[] = {
        {"a.gpkg", "GPKG", {}, L"OGR: "},
        {"a.gml", "GML", {}, L"OGR: "},
        {"a.kml", "KML", {}, L"OGR: "},
        {"a.kmz", "LIBKML", {}, L"OGR: "},
        {"a.geojson", "GeoJSON", {}, L"OGR: "},
        {"a.json", "GeoJSON", {}, L"OGR: "},
        {"a.fgb", "FlatGeobuf", {}, L"OGR: "},
        {"a.csv", "CSV", {"-lco", "GEOMETRY=AS_WKT"}, L"OGR: "},
        {"a.tab", "MapInfo File", {}, L"OGR: "},
        {"a.gdb", "OpenFileGDB", {}, L"OGR: "},
        {"a.shz", "ESRI Shapefile", {}, L"OGR: "},
        {"a.shp", "ESRI Shapefile", {}, L"OSGeo.SHP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = path(c.file);
        // ogr2ogr takes the target before the source. The ASSERT ends the whole test at the first
        // format GDAL can't write, so later formats then go untried.
        ASSERT_TRUE(ogr2ogr(QStringList{"-f", c.driver} + c.options +
                            QStringList{QString::fromStdString(file), QString::fromStdString(wgs84)}));
        // rfind keeps the dot and skips any dots earlier in the path: "a.gpkg" gives ".gpkg".
        const std::wstring extension = kvo::U2W(file.substr(file.rfind('.')));
        const auto provider = providerFor(extension);
        ASSERT_TRUE(provider);
        EXPECT_STREQ(provider->getName(), c.provider);

        // New lists for each format, because both collect by appending and the size checks below
        // count one file's entries.
        ConfigList list;
        MessageList messages;
        provider->fileConnect(model.get(), list, kvo::U2W(file).c_str(), messages);
        ASSERT_EQ(list.configs.size(), 1u);
        auto config = list.configs[0];
        if (std::string(c.driver) == "CSV") {
            // A CSV file states no coordinate system: the user is told, and sets it.
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_NE(messages.messages[0].find(L"has no coordinate system"), std::wstring::npos);
            config->sourceCoordSys = L"LL84";
        } else {
            // The streamed at(0) is evaluated only when the check fails, and then the list has an
            // entry, so the expected empty list doesn't make it throw.
            EXPECT_TRUE(messages.messages.empty()) << kvo::W2U(messages.messages.at(0));
            EXPECT_EQ(config->sourceCoordSys, L"LL84");
        }
        config->targetClassName = L"Buildings";
        config->propertyMappings[L"ExternalID"].setAttribute(L"id");
        const Counts n = run(*config);
        EXPECT_TRUE(n.ok) << kvo::W2U(config->importError());
        EXPECT_EQ(n.inserted, 2u);
        // The formats all import the same two squares into one model, so the rows are removed
        // before the next format is tried.
        config->removeFeatures(nullptr, nullptr);
    }
}

TEST_F(VectorFixture, LayersBecomeConfigurationsAndTablesWithoutGeometrySayWhy)
{
    const std::string wgs84 = path("squares.geojson");
    writeFile(kvo::U2W(wgs84), squaresAround(9.0, 48.0));
    writeFile(root + L"owners.csv", "parcel,owner\nsq0,Ann\nsq1,Bob\n");
    const QString gpkg = QString::fromStdString(path("city.gpkg"));
    const QString src = QString::fromStdString(wgs84);
    // The first call creates the GeoPackage; the next two need -update to add their layers to the
    // existing file. The -nln names come back as configuration names.
    ASSERT_TRUE(ogr2ogr({"-f", "GPKG", gpkg, src, "-nln", "parcels"}));
    ASSERT_TRUE(ogr2ogr({"-update", gpkg, src, "-nln", "houses"}));
    ASSERT_TRUE(ogr2ogr({"-update", gpkg, QString::fromStdWString(root + L"owners.csv"), "-nln", "owners"}));

    MessageList messages;
    const auto configs = connect(L"OGR: ", gpkg.toStdString(), &messages);
    // Of the three layers, two give configurations, in the order they were added, and owners gives
    // the one message.
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0]->name, L"parcels");
    EXPECT_EQ(configs[1]->name, L"houses");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find(L"The layer 'owners' has no geometry column"), std::wstring::npos);
    for (const auto& c : configs) {
        c->targetClassName = L"Buildings";
        EXPECT_EQ(run(*c).inserted, 2u) << kvo::W2U(c->importError());
    }

    // A GeoPackage of attribute tables only: nothing to import, and the user learns why.
    const QString tables = QString::fromStdString(path("tables.gpkg"));
    ASSERT_TRUE(
        ogr2ogr({"-f", "GPKG", tables, QString::fromStdWString(root + L"owners.csv"), "-nln", "owners"}));
    // MessageList appends, so the message from city.gpkg would otherwise be counted again below.
    messages.messages.clear();
    EXPECT_TRUE(connect(L"OGR: ", tables.toStdString(), &messages).empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find(L"The layer 'owners' has no geometry column; the model takes only "
                                        L"objects with a geometry"),
              std::wstring::npos)
        << kvo::W2U(messages.messages[0]);
}
