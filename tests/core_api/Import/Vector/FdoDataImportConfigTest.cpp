// The FDO configuration's persistent forms, its file connection strings, the mapping script it
// offers, and the provider registry.

#include "VectorFixture.h"

#include "core_api/Import/DataProviderRegistry.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/PropertyBag.h"

using namespace ymrtest;
using kvo::api::FdoDataImportConfig;

namespace {

// Exposes the protected encode and decode.
struct OpenFdoConfig : FdoDataImportConfig
{
    using FdoDataImportConfig::decode;
    using FdoDataImportConfig::encode;
    // Passing null lets the round trip run as a plain TEST, without the fixture and its model.
    OpenFdoConfig() : FdoDataImportConfig(nullptr) {}
};

// getSourceFiles hands its results to a sink; the adapter appends them to out, which makes the
// list easy to compare as a whole.
std::vector<std::wstring> files(const FdoDataImportConfig& c)
{
    std::vector<std::wstring> out;
    kvo::EnumerateIntoStdWStringInsertContainer<std::vector<std::wstring>> into(out);
    c.getSourceFiles(into);
    return out;
}

// The list only borrows the characters of file, and callers pass temporaries that are gone after
// the statement. The configuration therefore needs its own copy, which the tests show by reading
// the path back afterwards.
void setFile(FdoDataImportConfig& c, const std::wstring& file)
{
    std::vector<const wchar_t*> list{file.c_str()};
    kvo::FeedFromContainer<std::vector<const wchar_t*>> feed(list);
    c.setSourceFiles(feed);
}

} // namespace

// Encodes a filled configuration and decodes it into a second one, then damages the encoded form
// step by step. The two older forms, a mapping as text and the property bag, are read at the end.
TEST(FdoDataImportConfig, ConfigRoundTripAndItsEdges)
{
    OpenFdoConfig a;
    a.sourceFdoProviderName = L"OSGeo.SHP";
    a.sourceFdoFeatureClassName = L"Default:houses";
    a.sourceFdoFilterExpression = L"height > 3";
    a.zHandling = 2;
    a.sourceGeometryZFdoExpression = L"elev";
    a.closedLinesToPolygons = true;
    a.propertyMappings[L"b"] = FdoDataImportConfig::SrcExpr(L"x", kvo::Unit::Foot);
    a.propertyMappings[L"a"] = FdoDataImportConfig::SrcExpr(L"y"); // no unit: no "uom"
    kvo::Dom config(kvo::Dom::Object);
    a.encode(config);
    // \"b\" was added before \"a\", yet \"a\" comes first: the keys are written in sorted order,
    // so the output does not depend on the order in which mappings were made.
    EXPECT_EQ(config[L"propertyMappings"].keyAt(0), L"a");
    // An unknown unit is left out instead of being written as a value, and decoding has to turn
    // the missing key back into Unknown.
    EXPECT_FALSE(config[L"propertyMappings"][L"a"].has(L"uom"));
    EXPECT_EQ(config[L"propertyMappings"][L"b"][L"uom"].asString(), L"ft");

    OpenFdoConfig b;
    ASSERT_TRUE(b.decode(config));
    EXPECT_EQ(b.sourceFdoFilterExpression, a.sourceFdoFilterExpression);
    EXPECT_EQ(b.zHandling, 2);
    EXPECT_TRUE(b.closedLinesToPolygons);
    EXPECT_EQ(b.propertyMappings.at(L"b").uom, kvo::Unit::Foot);
    EXPECT_EQ(b.propertyMappings.at(L"a").uom, kvo::Unit::Unknown);

    // Missing zHandling keeps the current value; a non-text provider gives false but the three
    // source texts are read and the rest is left alone.
    config.remove(L"zHandling");
    // Set to 1 because the earlier decode left 2 here; finding 1 afterwards shows that a missing
    // key neither resets the value nor brings the old one back.
    b.zHandling = 1;
    ASSERT_TRUE(b.decode(config));
    EXPECT_EQ(b.zHandling, 1);
    // A number where text is expected makes decode fail. The filter is changed in the same step,
    // so finding the old \"height > 3\" in b shows that decode gave up before reaching it.
    config[L"sourceFdoProviderName"] = kvo::Dom(int64_t(5));
    config[L"sourceFdoFilterExpression"] = kvo::Dom(std::wstring(L"changed"));
    EXPECT_FALSE(b.decode(config));
    EXPECT_EQ(b.sourceFdoFilterExpression, L"height > 3");
    EXPECT_EQ(b.sourceFdoFeatureClassName, L"Default:houses");

    // Older text form of a mapping: split at the last semicolon, unit clamped.
    struct Case
    {
        std::wstring text, expression;
        kvo::Unit unit;
    };
    // \"a;b;5\" keeps \"a;b\" as its expression, since only the last semicolon separates the unit.
    // Out of range, -3 ends at Millimeter and 99 at Unknown. A unit that is no number, like
    // \"ft\", gives Unknown but is still cut off, and text without a semicolon is all expression.
    for (const Case& k : {Case{L"a;b;5", L"a;b", kvo::Unit::Foot}, Case{L"x;-3", L"x", kvo::Unit::Millimeter},
                          Case{L"x;99", L"x", kvo::Unit::Unknown}, Case{L"x;ft", L"x", kvo::Unit::Unknown},
                          Case{L"plain", L"plain", kvo::Unit::Unknown}}) {
        FdoDataImportConfig::SrcExpr e;
        e.decode(k.text);
        EXPECT_EQ(e.expression, k.expression) << kvo::W2U(k.text);
        EXPECT_EQ(e.uom, k.unit) << kvo::W2U(k.text);
    }

    // The older property bag.
    kvo::PropertyBag bag;
    // The bag holds its mappings in the older text form, so \"h;5\" has to pass through the same
    // splitting and come out as Foot.
    bag.SetValue(L"propertyMappings", kvo::PropertyBag::StringMap{{L"RoofHeight", L"h;5"}});
    bag.SetValue(L"sourceFdoProviderName", L"OSGeo.SQLite");
    bag.SetValue(L"sourceFdoConfigString", L"");
    bag.SetValue(L"sourceFdoFeatureClassName", L"Default:t");
    bag.SetValue(L"zHandling", 1);
    OpenFdoConfig c;
    ASSERT_TRUE(c.decode(bag));
    EXPECT_EQ(c.zHandling, 1);
    EXPECT_EQ(c.propertyMappings.at(L"RoofHeight").uom, kvo::Unit::Foot);
}

// Paths may hold the very characters that structure a connection string. These checks read them
// back through getSourceFiles, from strings written by hand and from one that setSourceFiles
// wrote.
TEST(FdoDataImportConfig, SourceFilesKeepEveryCharacterInBothForms)
{
    FdoDataImportConfig c(nullptr);
    c.connectionString = L"File=/data/a.shp";
    EXPECT_TRUE(c.isFileBased());
    EXPECT_EQ(files(c), std::vector<std::wstring>{L"/data/a.shp"});
    // Inside the quotes a semicolon does not end the value, and a doubled quote stands for one
    // quote character.
    c.connectionString = L"File=\"/data/we;ird \"\"name\"\".shp\";ReadOnly=true";
    EXPECT_EQ(files(c), std::vector<std::wstring>{L"/data/we;ird \"name\".shp"});
    setFile(c, L"/other/b;c.shp");
    EXPECT_EQ(files(c), std::vector<std::wstring>{L"/other/b;c.shp"});
    // Setting a file replaces only the File entry; the other settings of the connection string
    // must survive.
    EXPECT_NE(c.connectionString.find(L"ReadOnly=true"), std::wstring::npos);

    // A shape file that does not open keeps the class name.
    c.sourceFdoProviderName = L"OSGeo.SHP";
    c.sourceFdoFeatureClassName = L"Default:houses";
    // Setting a path that cannot be opened is not an error in itself. The failure shows in what is
    // asked afterwards: the source is unavailable and no coordinate system is found.
    setFile(c, L"/no/such/file.shp");
    EXPECT_EQ(c.sourceFdoFeatureClassName, L"Default:houses");
    EXPECT_FALSE(c.sourceAvailable());
    EXPECT_EQ(c.detectCoordSysWktInSource(), nullptr);

    // Without a File entry the source is not file based, and asking for its files yields an empty
    // list.
    c.connectionString = L"FeatureServer=http://localhost/wfs";
    EXPECT_FALSE(c.isFileBased());
    EXPECT_TRUE(files(c).empty());
    c.targetClassName = L"terrainsurfaces";
    // This target class name alone does not make the configuration contour data.
    EXPECT_FALSE(c.isContourData());
}

TEST_F(VectorFixture, ShapefileClassFollowsTheFileAndScriptIsGenerated)
{
    // Both files have the same column and differ in layer name, so the change of class below can
    // only come from the file that was set.
    ASSERT_TRUE(ogrtest::write(path("first.shp"), "ESRI Shapefile",
                               {{"first", 32632, wkbPoint, {{"h", OFTReal}}, {{"POINT (1 2)", {"3"}}}}}));
    ASSERT_TRUE(ogrtest::write(path("second.shp"), "ESRI Shapefile",
                               {{"second", 32632, wkbPoint, {{"h", OFTReal}}, {{"POINT (1 2)", {"3"}}}}}));
    // at(0) throws if connect returned nothing, which ends the test cleanly where an index would
    // be undefined behaviour.
    auto c = connect(L"OSGeo.SHP", path("first.shp")).at(0);
    setFile(*c, root + L"second.shp");
    EXPECT_EQ(c->sourceFdoFeatureClassName, L"Default:second");
    EXPECT_TRUE(c->sourceAvailable());

    // The expression is parsed and written out again as JavaScript, not copied: h becomes
    // source[\"h\"], and brackets spell out that the product is taken before the sum.
    c->propertyMappings[L"RoofHeight"] = FdoDataImportConfig::SrcExpr(L"h * 2 + 1", kvo::Unit::Meter);
    std::wstring script;
    EXPECT_TRUE(c->getScript(script));
    EXPECT_NE(script.find(L"target[\"RoofHeight\"] = ((source[\"h\"] * 2) + 1);"), std::wstring::npos);
    // A script written by the user takes precedence. getScript then returns false, meaning that
    // the text was not generated from the mappings, but still fills script with the user's text.
    c->propertyMappingJavaScript = L"target.RoofHeight = 1;";
    EXPECT_FALSE(c->getScript(script));
    EXPECT_EQ(script, c->propertyMappingJavaScript);

    // The kind is registered for the model JSON.
    auto made = kvo::api::DataImportConfig::Create(model.get(), L"KVO_FDO_CFG");
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->sourceTypeName(), "Vector");
}

TEST(DataProviderRegistry, ListsTheFdoFileProvidersByKindAndExtension)
{
    // The friendly names of the providers, taking at most limit of them.
    auto names = [](std::vector<std::wstring>& out, size_t limit) {
        // limit is captured by value because the returned sink outlives this call; a reference to
        // it would dangle. out belongs to the caller and may be captured by reference. The name is
        // added before the size is compared, so with a limit of 1 the sink takes one provider and
        // returns false to stop.
        return kvo::enumerateWith<std::shared_ptr<kvo::api::IDataProvider>>(
            [&out, limit](std::shared_ptr<kvo::api::IDataProvider> p) {
                out.push_back(p->getFriendlyName());
                return out.size() < limit;
            });
    };
    const auto& registry = kvo::api::DataProviderRegistry::Instance();
    std::vector<std::wstring> byKind, first;
    auto byKindSink = names(byKind, 100);
    registry.Enumerate(2, byKindSink);
    // The whole list is compared, so the order in which the providers are listed is checked too.
    EXPECT_EQ(byKind, (std::vector<std::wstring>{L"SQLite", L"SDF", L"SHP", L"Draftel DWG", L""}));
    // With a limit of 1 the sink asks to stop at once. If Enumerate ignored that, further
    // providers of this kind would make the list longer than one.
    auto firstSink = names(first, 1);
    registry.Enumerate(3, firstSink);
    EXPECT_EQ(first.size(), 1u);
    // The extension must match exactly, with its dot and in lower case: \".shp\" finds one
    // provider, \".SHP\" and \"shp\" find none. An extension can belong to more than one provider,
    // as \".gml\" does with two.
    for (const auto& [ext, expected] : std::vector<std::pair<const wchar_t*, size_t>>{
             {L".shp", 1}, {L".SHP", 0}, {L"shp", 0}, {L".gml", 2}, {L".sqlite", 1}}) {
        std::vector<std::wstring> byExt;
        auto byExtSink = names(byExt, 100);
        registry.Enumerate(ext, byExtSink);
        EXPECT_EQ(byExt.size(), expected) << kvo::W2U(ext);
    }
}
