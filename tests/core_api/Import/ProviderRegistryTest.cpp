// The registry finds the providers by kind and by extension, in its fixed order.

#include "core_api/Import/DataProviderRegistry.h"

#include "YMR_Core/StringUtils.h"
#include "support/CityGmlFiles.h"
#include "support/LandXmlSample.h"
#include "support/OgrFixtures.h"
#include "support/RasterFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Checks the registry's lookups from two sides: listings by kind or extension, and the choice of
// one provider for a given file. names() turns both Enumerate overloads into a plain list of
// names, so the first test can compare whole lists, order included. The second test first builds
// real files in a temporary folder, then hands their paths to ForFile, which either returns a
// provider or fills in the reason for refusing.
std::vector<std::wstring> names(int mask, const wchar_t* extension)
{
    std::vector<std::wstring> names;
    auto out = kvo::enumerateWith<std::shared_ptr<kvo::api::IDataProvider>>(
        [&names](std::shared_ptr<kvo::api::IDataProvider> p) { names.push_back(p->getName()); });
    // A non-null extension decides the lookup and the mask is then ignored, which is why the
    // lookups by extension pass 0.
    if (extension) {
        kvo::api::DataProviderRegistry::Instance().Enumerate(extension, out);
    } else {
        kvo::api::DataProviderRegistry::Instance().Enumerate(mask, out);
    }
    return names;
}

TEST(DataProviderRegistry, FindsTheFileFormatProvidersByKindAndExtension)
{
    const std::vector<std::wstring> byKind = names(kvo::api::IDataProvider::FileFormat, nullptr);
    // Only the tail is compared, so other file format providers may come before these five without
    // breaking the test. Taking end() - 5 needs at least five entries in byKind.
    const std::vector<std::wstring> formats(byKind.end() - 5, byKind.end());
    EXPECT_EQ(formats,
              (std::vector<std::wstring>{L"3D Model", L"Raster", L"LandXML", L"Quorvane QMX", L"CityGML"}));
    EXPECT_EQ(names(kvo::api::IDataProvider::FdoConnection, nullptr).size(), 5u);

    // Providers are listed in registry order, so a row fails on a wrong order as well as on a
    // missing name. The last two rows get nobody: the lookup minds upper and lower case and wants
    // the leading dot.
    struct Case
    {
        const wchar_t* extension;
        std::vector<std::wstring> providers;
    } cases[] = {
        {L".gml", {L"OGR: ", L"CityGML"}},
        {L".xml", {L"Raster", L"LandXML", L"CityGML"}},
        {L".landxml", {L"LandXML"}},
        {L".citygml", {L"CityGML"}},
        {L".zip", {L"OGR: ", L"Raster"}},
        {L".vrt", {L"OGR: ", L"Raster"}},
        {L".tif", {L"Raster"}},
        {L".qmx", {L"Quorvane QMX"}},
        {L".fbx", {L"3D Model"}},
        {L".obj", {L"3D Model"}},
        {L".GML", {}},
        {L"gml", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.extension));
        EXPECT_EQ(names(0, c.extension), c.providers);
    }
}

TEST(DataProviderRegistry, TheProviderWhoseReaderRecognisesTheContentWins)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString() + "/";
    // The temporary stream closes at the end of its statement, so the file is complete before its
    // path is returned. Binary mode keeps the bytes as given on every platform.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(root + name, std::ios::binary) << text;
        return kvo::U2W(root + name);
    };
    const std::wstring landXml = write("harbor.xml", ymrtest::landXmlSample());
    ASSERT_TRUE(ymrtest::writeCity(root + "city.xml"));
    const std::wstring city = kvo::U2W(root + "city.xml");
    // Well-formed XML whose root element none of the three .xml providers recognises. The broken
    // file further down is not XML at all, but its extension has a single provider, and that alone
    // gets it accepted.
    const std::wstring other = write("other.xml", "<?xml version=\"1.0\"?><Inventory><Item/></Inventory>");
    // A city model and plain GML features (written by GDAL) under one extension, and a
    // cloud-optimised GeoTIFF named for its layout.
    ASSERT_TRUE(ymrtest::writeCity(root + "city.gml"));
    const std::wstring cityGml = kvo::U2W(root + "city.gml");
    ASSERT_TRUE(ogrtest::write(root + "roads.gml", "GML",
                               {{"roads", 25832, wkbLineString, {}, {{"LINESTRING (0 0, 10 10)", {}}}}}));
    const std::wstring plainGml = kvo::U2W(root + "roads.gml");
    rastertest::Raster dem;
    dem.width = dem.height = 4;
    dem.epsg = 25832;
    dem.type = GDT_Float32;
    ASSERT_TRUE(rastertest::writeGeoTiff(root + "dem.cog", dem));
    const std::wstring cog = kvo::U2W(root + "dem.cog");
    const std::wstring broken = write("broken.landxml", "not xml at all");
    // Named like a hidden file: ".landxml" is its whole name, not an extension.
    const std::wstring hidden = write(".landxml", ymrtest::landXmlSample());

    // The rows asking for a provider by name show that the name beats the content: the LandXML
    // file goes to CityGML when asked, because .xml is among CityGML's extensions, while 3D Model
    // is refused, as .xml is not among its own.
    struct Case
    {
        const char* name;
        std::wstring file;
        std::wstring wanted;
        const wchar_t* provider; // null: refused
        const char* refusal;
    } cases[] = {
        {"LandXML named .xml", landXml, L"", L"LandXML", ""},
        {"CityGML named .xml", city, L"", L"CityGML", ""},
        {"CityGML named .gml", cityGml, L"", L"CityGML", ""},
        {"plain GML features named .gml", plainGml, L"", L"OGR: ", ""},
        {"a GeoTIFF named .cog", cog, L"", L"Raster", ""},
        {"XML no provider knows", other, L"", nullptr,
         "name the one to read it with: Raster, LandXML, CityGML"},
        {"the only provider of an extension reads what it cannot recognise", broken, L"", L"LandXML", ""},
        {"a named provider of the extension", landXml, L"CityGML", L"CityGML", ""},
        {"a named provider that does not read the file", landXml, L"3D Model", nullptr, "does not read"},
        {"a name no provider has", landXml, L"Nobody", nullptr, "No provider is named Nobody"},
        {"a file name without a stem has no extension", hidden, L"", nullptr, "No provider reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a reason left by one row cannot satisfy the next.
        std::wstring refusal;
        const auto p = kvo::api::DataProviderRegistry::Instance().ForFile(c.file, c.wanted, refusal);
        if (c.provider) {
            // Must stop here on null, since the next line dereferences p. The refusal text is
            // printed to tell why.
            ASSERT_TRUE(p) << kvo::W2U(refusal);
            EXPECT_EQ(std::wstring(p->getName()), c.provider);
        } else {
            EXPECT_FALSE(p);
            // Searched as a part of the message, so the wording around it may change. For the
            // unknown XML this part lists the .xml providers in registry order.
            EXPECT_NE(kvo::W2U(refusal).find(c.refusal), std::string::npos) << kvo::W2U(refusal);
        }
    }
}

} // namespace
