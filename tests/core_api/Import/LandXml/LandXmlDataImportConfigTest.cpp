// The LandXML configuration: its "Config" object and older property-bag form, its candidate and
// default target classes, and its life as a stored data source.

#include "LandXmlFixture.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/PropertyBag.h"

using namespace ymrtest;
using Names = std::vector<std::wstring>;

namespace {

// Exposes the protected encode and decode.
struct OpenLandXmlConfig : LandXmlConfig
{
    using LandXmlConfig::decode;
    using LandXmlConfig::encode;
    // The model may be null because encoding and decoding are run here without one.
    explicit OpenLandXmlConfig(const kvo::api::CoreCityModel* m = nullptr) : LandXmlConfig(m) {}
};

// Parses test input. A parse error fails the test and prints the text, but the Dom is still
// returned, so the caller carries on.
kvo::Dom json(const std::wstring& text)
{
    kvo::Dom dom;
    EXPECT_TRUE(kvo::DomReaderJson::FromString(text, dom)) << kvo::W2U(text);
    return dom;
}

// Collects the candidate classes into a vector, so that callers compare their order as well as
// their names.
Names candidates(const LandXmlConfig& c)
{
    Names out;
    kvo::EnumerateIntoStdWStringInsertContainer<Names> into(out);
    c.potentialTargetClasses(into);
    return out;
}

} // namespace

// Encodes and decodes a full configuration, then one with an empty box, and finally decodes
// damaged objects to pin down which defects are fatal and what each field holds afterwards.
TEST(LandXmlDataImportConfig, ConfigRoundTripAndItsEdges)
{
    OpenLandXmlConfig a;
    a.sourceType = LandXmlConfig::Pipes;
    a.style = L"Storm";
    a.sourceIDs = {L"P-1", L"P-2"};
    a.srcBBox.add(ymr::Vec<3, double>{{1, 2, 3}});
    kvo::Dom config(kvo::Dom::Object);
    a.encode(config);
    EXPECT_EQ(config.keyAt(0), L"sourceType");
    // Minimum and maximum coincide here, yet the box counts as filled and is written as six
    // numbers rather than null.
    EXPECT_EQ(config[L"srcBBox"].size(), 6u) << "a box of one point is a box";
    OpenLandXmlConfig b;
    ASSERT_TRUE(b.decode(config));
    EXPECT_EQ(b.sourceType, a.sourceType);
    EXPECT_EQ(b.style, a.style);
    EXPECT_EQ(b.sourceIDs, a.sourceIDs);
    EXPECT_EQ(b.srcBBox, a.srcBBox);

    a.srcBBox = ymr::BBox3d();
    a.encode(config);
    EXPECT_TRUE(config[L"srcBBox"].isNull());
    // b still holds the one-point box from the first decode, so a null has to clear it.
    ASSERT_TRUE(b.decode(config));
    EXPECT_TRUE(b.srcBBox.isEmpty());

    const ymr::BBox3d kept = [] {
        ymr::BBox3d box;
        box.add(ymr::Vec<3, double>{{7, 8, 9}});
        return box;
    }();
    // A missing or wrongly typed source type, style or id list makes decode fail, while a bad or
    // absent box does not. Fields are filled even on failure: without a style, type 0 and id A are
    // still read. A type that cannot be read ends as -1.
    const struct Case
    {
        const char* name;
        const wchar_t* text;
        bool ok;
        int32_t type;
        Names ids;
        bool boxKept;
    } cases[] = {
        {"five box numbers",
         LR"({"sourceType": 2, "style": "", "sourceIDs": ["A"], "srcBBox": [1,2,3,4,5]})",
         true,
         2,
         {L"A"},
         true},
        {"a text in the box",
         LR"({"sourceType": 2, "style": "", "sourceIDs": [], "srcBBox": [1,2,3,"4",5,6]})",
         true,
         2,
         {},
         true},
        {"no box", LR"({"sourceType": 1, "style": "", "sourceIDs": []})", true, 1, {}, true},
        {"no source type", LR"({"style": "", "sourceIDs": ["A"]})", false, -1, {L"A"}, true},
        {"source type a text", LR"({"sourceType": "1", "style": "", "sourceIDs": []})", false, -1, {}, true},
        {"no style", LR"({"sourceType": 0, "sourceIDs": ["A"]})", false, 0, {L"A"}, true},
        {"ids no array", LR"({"sourceType": 0, "style": "", "sourceIDs": "A"})", false, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenLandXmlConfig d;
        // Starting from a stale id and a known box shows the difference between the two: the ids
        // are replaced or emptied in each case, whereas an unusable box leaves the old one whole.
        // Five numbers, for example, do not overwrite the first five values.
        d.sourceIDs = {L"stale"};
        d.srcBBox = kept;
        EXPECT_EQ(d.decode(json(c.text)), c.ok);
        EXPECT_EQ(d.sourceType, c.type);
        EXPECT_EQ(d.sourceIDs, c.ids);
        EXPECT_EQ(d.srcBBox == kept, c.boxKept);
    }
}

// The older form stores the ids under "sourceIdentifiers" instead of "sourceIDs". As in the newer
// form, a missing style makes decode fail.
TEST(LandXmlDataImportConfig, ReadsTheOlderPropertyBagForm)
{
    kvo::PropertyBag bag;
    bag.SetValue(L"sourceType", 5);
    bag.SetValue(L"sourceIdentifiers", kvo::PropertyBag::StringList{L"CL-1", L"CL-2"});
    bag.SetValue(L"style", std::wstring(L"Asphalt"));
    OpenLandXmlConfig c;
    ASSERT_TRUE(c.decode(bag));
    EXPECT_EQ(c.sourceType, 5);
    EXPECT_EQ(c.sourceIDs, (Names{L"CL-1", L"CL-2"}));
    EXPECT_EQ(c.style, L"Asphalt");

    kvo::PropertyBag noStyle;
    noStyle.SetValue(L"sourceType", 5);
    noStyle.SetValue(L"sourceIdentifiers", kvo::PropertyBag::StringList{L"CL-1"});
    EXPECT_FALSE(c.decode(noStyle));
    EXPECT_FALSE(c.decode(kvo::PropertyBag())) << "a bag of another kind";
}

// Checks for each category which classes are offered and which one setupDefaults selects, first
// with the fixture's model and then with a schema that has only two classes of its own.
TEST_F(LandXmlFixture, TargetClassesFollowTheCategory)
{
    // The default is the first candidate except for alignments, which prefer Roads over Points.
    // Type 9 matches no category, so it has no candidates and the target stays empty.
    const struct Case
    {
        int type;
        Names candidates;
        const wchar_t* target;
    } cases[] = {
        {LandXmlConfig::Surfaces, {L"TerrainSurfaces"}, L"TerrainSurfaces"},
        {LandXmlConfig::Corridors, {L"Roads", L"Railways"}, L"Roads"},
        {LandXmlConfig::Parcels, {L"Coverages"}, L"Coverages"},
        {LandXmlConfig::Pipes, {L"Pipelines"}, L"Pipelines"},
        {LandXmlConfig::Structures, {L"Structures"}, L"Structures"},
        // Roads, not the first candidate.
        {LandXmlConfig::Alignments,
         {L"Points", L"Roads", L"Railways", L"CityFurniture", L"Pipelines"},
         L"Roads"},
        {9, {}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LandXmlConfig config(model.get());
        config.sourceType = c.type;
        EXPECT_EQ(candidates(config), c.candidates);
        config.setupDefaults();
        EXPECT_EQ(config.targetClassName, c.target);
        // setupDefaults fills an empty target only. Pipelines survives even for parcels, where it
        // is not among the candidates.
        config.targetClassName = L"Pipelines";
        config.setupDefaults();
        EXPECT_EQ(config.targetClassName, L"Pipelines") << "a chosen class stays";
    }

    // A model without a roads class: centre lines go to the first candidate.
    const std::wstring schema = root + L"rails.json";
    writeFile(schema,
              R"({"classes": [{"name": "Tracks", "classType": 206}, {"name": "Stops", "classType": 204}]})");
    kvo::api::NewCityModelConfig railConfig;
    railConfig.schemaTemplateFile = schema;
    const auto rail = createModel(L"Rail", railConfig);
    ASSERT_TRUE(rail);
    LandXmlConfig corridors(rail.get());
    corridors.sourceType = LandXmlConfig::Corridors;
    corridors.setupDefaults();
    // The choice works by class type as well as by name: Tracks is accepted although it is called
    // neither Roads nor Railways.
    EXPECT_EQ(corridors.targetClassName, L"Tracks");
    LandXmlConfig parcels(rail.get());
    parcels.sourceType = LandXmlConfig::Parcels;
    parcels.setupDefaults();
    EXPECT_EQ(parcels.targetClassName, L"") << "no class takes parcels";
}

// Connects the sample, imports its pipes, then loads the configuration by id into a fresh object
// and compares the two.
TEST_F(LandXmlFixture, AStoredConfigurationComesBackWithItsCategoryAndNames)
{
    const auto pipes = connect(write(landXmlSample())).of(LandXmlConfig::Pipes);
    ASSERT_TRUE(pipes);
    pipes->style = L"Storm";
    ASSERT_TRUE(run(*pipes).ok) << kvo::W2U(pipes->importError());

    // Create with the provider's GUID gives an unfilled configuration of the matching type, which
    // the static cast below depends on; read then loads the stored values by id.
    const auto read = kvo::api::DataImportConfig::Create(model.get(), LandXmlConfig::PROVIDER_GUID());
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->read(pipes->id()));
    const auto& back = static_cast<const LandXmlConfig&>(*read);
    EXPECT_EQ(back.sourceType, LandXmlConfig::Pipes);
    EXPECT_EQ(back.sourceIDs, pipes->sourceIDs);
    EXPECT_EQ(back.style, L"Storm");
    EXPECT_EQ(back.srcBBox, pipes->srcBBox);
    EXPECT_STREQ(back.getResourcePath(), pipes->getResourcePath());
    EXPECT_NE(std::wstring(back.getResourcePath()).find(L"/Resources/LandXML/"), std::wstring::npos);
    EXPECT_TRUE(back.sourceAvailable());
    // One US survey foot is 1200/3937 m, so the lowest level of 49 ft is about 14.935 m.
    EXPECT_DOUBLE_EQ(back.srcExtent().min[2], 49.0 * 1200.0 / 3937.0)
        << "in metres: the source is in US survey feet";
}
