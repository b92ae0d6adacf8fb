// The LandXML provider: which configurations a file gives, the alignments that no roadway uses,
// and files it cannot read. The categories of a complete file: LandXmlImportTest; its place in
// the registry: ProviderRegistryTest.

#include "LandXmlFixture.h"

#include <gmock/gmock.h>

using namespace ymrtest;
using testing::HasSubstr;
using Names = std::vector<std::wstring>;

namespace {

// Builds one straight line of length 50 per name, each 100 further north than the last, in the
// order given. LandXML writes northing before easting, so "100 0" to "100 50" runs east. Names go
// in unescaped and must be plain text.
std::string alignments(const Names& names)
{
    std::string out = "<Alignments>";
    double north = 0;
    for (const auto& n : names) {
        north += 100;
        out += "<Alignment name=\"" + kvo::W2U(n) + "\"><CoordGeom><Line><Start>" + std::to_string(north) +
               " 0</Start><End>" + std::to_string(north) + " 50</End></Line></CoordGeom></Alignment>";
    }
    return out + "</Alignments>";
}

// Each entry becomes the whole alignmentRefs attribute of one roadway, so "C A" refers to two
// alignments. The roadways are named R0, R1 and so on.
std::string roadways(const std::vector<std::string>& refs)
{
    std::string out = "<Roadways>";
    for (size_t i = 0; i < refs.size(); ++i) {
        out += "<Roadway name=\"R" + std::to_string(i) + "\" alignmentRefs=\"" + refs[i] + "\"/>";
    }
    return out + "</Roadways>";
}

} // namespace

// Builds a small file for each case and compares the ids of the alignments configuration with
// those left over once all roadway references are taken out.
TEST_F(LandXmlFixture, AlignmentsConfigurationListsTheAlignmentsNoRoadwayUses)
{
    const struct Case
    {
        // In the first case the references A and "C A" together cover A and C, which leaves B. The
        // remaining names keep the order of the file and are not sorted, as Zed before Alpha
        // shows.
        const char* name;
        Names all;
        std::vector<std::string> roadways; // alignmentRefs per roadway; none: no Roadways element
        bool hasRoadways;
        Names expected; // empty: no alignments configuration
    } cases[] = {
        {"two roadways over two of three", {L"C", L"A", L"B"}, {"A", "C A"}, true, {L"B"}},
        {"no roadway: the file's order", {L"Zed", L"Alpha"}, {}, false, {L"Zed", L"Alpha"}},
        {"roadways that use none of them: all of them",
         {L"Zed", L"Alpha"},
         {"Other"},
         true,
         {L"Zed", L"Alpha"}},
        {"every one used", {L"A", L"B"}, {"B", "A"}, true, {}},
        {"used twice, listed once", {L"A", L"B", L"C"}, {"A", "A B"}, true, {L"C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = alignments(c.all) + (c.hasRoadways ? roadways(c.roadways) : "");
        const Connected file = connect(write("<?xml version=\"1.0\"?><LandXML>" + body + "</LandXML>"));
        const auto config = file.of(LandXmlConfig::Alignments);
        // When no alignment is left over there is no configuration at all, rather than one with an
        // empty id list.
        if (c.expected.empty()) {
            EXPECT_FALSE(config);
        } else {
            ASSERT_TRUE(config);
            EXPECT_EQ(config->sourceIDs, c.expected);
        }
        // Corridors depend on the roadways alone: one that refers to "Other", which is no
        // alignment in the file, still gives a configuration.
        EXPECT_EQ(file.of(LandXmlConfig::Corridors) != nullptr, c.hasRoadways);
    }
}

// Connects a single triangle and checks every value the provider derives from it: name, ids, path,
// extent and the message about the coordinate system.
TEST_F(LandXmlFixture, AFileOfOneSurfaceGivesOneConfiguration)
{
    const Connected file = connect(
        write("<?xml version=\"1.0\"?><LandXML><Surfaces><Surface name=\"EG\"><Definition surfType=\"TIN\">"
              "<Pnts><P id=\"1\">10 20 5</P><P id=\"2\">10 30 6</P><P id=\"3\">20 30 7</P></Pnts>"
              "<Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces></LandXML>",
              L"ground.landxml"));
    ASSERT_EQ(file.configs.size(), 1u);
    const auto& c = *file.configs[0];
    // The name joins the file name without its extension and the category.
    EXPECT_EQ(c.name, L"ground - Surfaces");
    EXPECT_EQ(c.sourceIDs, Names{L"EG"});
    EXPECT_EQ(c.connectionString, root + L"ground.landxml");
    // Points are read as northing, easting, height, so "10 20 5" becomes x 20, y 10, z 5. The
    // three points together span x 20 to 30, y 10 to 20 and z 5 to 7.
    EXPECT_EQ(c.srcBBox.min, (ymr::Vec<3, double>{{20.0, 10.0, 5.0}}));
    EXPECT_EQ(c.srcBBox.max, (ymr::Vec<3, double>{{30.0, 20.0, 7.0}}));
    // Without a coordinate system in the file the user is told what to set.
    EXPECT_EQ(c.sourceCoordSys, L"");
    ASSERT_EQ(file.messages.size(), 1u);
    EXPECT_THAT(kvo::W2U(file.messages[0]), HasSubstr("names no coordinate system"));
    std::vector<std::shared_ptr<kvo::api::DataImportConfig>> stored;
    kvo::EnumerateIntoPushBackContainer<decltype(stored)> into(stored);
    // Asks the model itself for its configurations, because those in file.configs were only handed
    // to the caller.
    model->getDataImportConfigs(into);
    EXPECT_TRUE(stored.empty()) << "connecting stores and imports nothing";
}

// Connects a file that mixes one usable alignment with elements the import skips, then a file with
// nothing usable, and looks for the count of each skipped kind in the messages.
TEST_F(LandXmlFixture, WhatTheImportDoesNotReadIsNamedWithHowMany)
{
    // Three survey points (one in a nested group), an alignment with two cross-sections and a
    // profile, and plan features: only the alignment is imported.
    const Connected file = connect(
        write("<?xml version=\"1.0\"?><LandXML><Project name=\"P\"/><Application name=\"A\"/>"
              "<CgPoints><CgPoint name=\"L1\">100 200 5</CgPoint><CgPoint name=\"L2\">110 200 5</CgPoint>"
              "<CgPoints><CgPoint name=\"L3\">120 200 5</CgPoint></CgPoints></CgPoints>"
              "<Alignments><Alignment name=\"CL\"><CoordGeom><Line><Start>0 0</Start><End>0 50</End></Line>"
              "</CoordGeom><Profile name=\"PR\"/><CrossSects><CrossSect sta=\"0\"/><CrossSect sta=\"10\"/>"
              "</CrossSects></Alignment></Alignments>"
              "<PlanFeatures><PlanFeature name=\"kerb\"/></PlanFeatures></LandXML>"));
    ASSERT_EQ(file.configs.size(), 1u);
    EXPECT_TRUE(file.of(LandXmlConfig::Alignments));
    // The messages are joined so that the checks do not depend on how the counts are spread over
    // them or in which order they come.
    std::string said;
    for (const std::wstring& m : file.messages) {
        said += kvo::W2U(m) + "\n";
    }
    // L1 and L2 plus L3 from the nested group make three; the CgPoints groups themselves are not
    // counted.
    EXPECT_THAT(said, HasSubstr("not imported: 3 survey point(s) (CgPoint)"));
    EXPECT_THAT(said, HasSubstr("2 cross-section(s) (CrossSect)"));
    EXPECT_THAT(said, HasSubstr("1 profile(s) (Profile)"));
    EXPECT_THAT(said, HasSubstr("1 plan feature(s) (PlanFeature)"));
    // Project is not imported as data either, but it is not reported as something left out.
    EXPECT_THAT(said, testing::Not(HasSubstr("Project")));

    // A file of survey points alone gives no configuration, and says why.
    const Connected points = connect(
        write("<?xml version=\"1.0\"?><LandXML><CgPoints><CgPoint name=\"L1\">100 200 5</CgPoint></CgPoints>"
              "</LandXML>",
              L"points.xml"));
    EXPECT_TRUE(points.configs.empty());
    // Exactly one message is expected: with no configuration to set up, the missing coordinate
    // system is not mentioned separately.
    ASSERT_EQ(points.messages.size(), 1u);
    EXPECT_THAT(kvo::W2U(points.messages[0]), HasSubstr("not imported: 1 survey point(s) (CgPoint)"));
}

// Covers two refusals, each with a single message and no configuration: a document type
// declaration, and well-formed XML with a different root element.
TEST_F(LandXmlFixture, AFileThatCannotBeReadGivesItsReasonAndNoConfiguration)
{
    // The LandXML content after the declaration would parse, so the DOCTYPE alone causes the
    // refusal.
    const Connected dtd =
        connect(write("<?xml version=\"1.0\"?><!DOCTYPE LandXML SYSTEM \"http://example.invalid/x.dtd\">"
                      "<LandXML><Surfaces/></LandXML>"));
    EXPECT_TRUE(dtd.configs.empty());
    ASSERT_EQ(dtd.messages.size(), 1u);
    EXPECT_THAT(kvo::W2U(dtd.messages[0]), HasSubstr("DTD"));

    const Connected other = connect(write("<?xml version=\"1.0\"?><CityModel/>", L"city.xml"));
    EXPECT_TRUE(other.configs.empty());
    ASSERT_EQ(other.messages.size(), 1u);
    EXPECT_THAT(kvo::W2U(other.messages[0]), HasSubstr("not LandXML"));
}
