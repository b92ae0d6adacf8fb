// LandXML into a model: every category of an exported file, re-import, cancel, bad input, and
// surface names that try to leave the resource folder, and surface heights in compound systems.

#include "LandXmlFixture.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Tin/TinSurface.h"

#include <gmock/gmock.h>

using namespace ymrtest;
using testing::HasSubstr;

namespace {

// US survey feet and inches in metres.
constexpr double kFoot = 1200.0 / 3937.0;
constexpr double kInch = 0.0254;

std::string utf8(const std::wstring& s)
{
    return kvo::W2U(s);
}

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// text without the first piece that runs from "from" to "to" (both included).
std::string without(std::string text, const std::string& from, const std::string& to)
{
    const size_t a = text.find(from), b = text.find(to, a);
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos) << from;
    return a == std::string::npos || b == std::string::npos ? text : text.erase(a, b + to.size() - a);
}

} // namespace

TEST_F(LandXmlFixture, ImportsEveryCategoryOfAnExportedFile)
{
    const Connected file = connect(write(landXmlSample()));
    ASSERT_EQ(file.configs.size(), 6u);
    // Only the survey points and the profile, which are no objects of the model, are named as not
    // imported.
    ASSERT_EQ(file.messages.size(), 1u);
    EXPECT_NE(
        kvo::W2U(file.messages[0]).find("not imported: 2 survey point(s) (CgPoint), 1 profile(s) (Profile);"),
        std::string::npos)
        << kvo::W2U(file.messages[0]);
    struct Expected
    {
        int type;
        const wchar_t* name;
        const wchar_t* target;
        std::vector<std::wstring> ids;
    } expected[] = {
        {LandXmlConfig::Surfaces, L"harbor - Surfaces", L"TerrainSurfaces", {L"Existing Ground"}},
        {LandXmlConfig::Corridors, L"harbor - Corridors", L"Roads", {L"Harbor Road", L"Spur Road"}},
        {LandXmlConfig::Parcels, L"harbor - Parcels", L"Coverages", {L"Block 7", L"Park"}},
        {LandXmlConfig::Pipes, L"harbor - Pipes", L"Pipelines", {L"P-1", L"P-2"}},
        {LandXmlConfig::Structures, L"harbor - Structs", L"Structures", {L"MH-1", L"MH-2", L"OUT-1"}},
        {LandXmlConfig::Alignments, L"harbor - Alignments", L"Roads", {L"CL-Unused"}},
    };
    for (size_t i = 0; i < file.configs.size(); ++i) {
        const auto& c = *file.configs[i];
        SCOPED_TRACE(utf8(c.name));
        EXPECT_EQ(c.sourceType, expected[i].type);
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.targetClassName, expected[i].target);
        EXPECT_EQ(c.sourceIDs, expected[i].ids);
        EXPECT_EQ(c.sourceCoordSys, L"EPSG:2263");
        EXPECT_EQ(c.srcBBox.min[2], 49.0);
        EXPECT_TRUE(c.isComplete()) << utf8(c.incompleteReason());
    }
    for (const auto& c : file.configs) {
        c->style = L"Harbor";
        const Counts n = run(*c);
        EXPECT_TRUE(n.ok) << utf8(c->importError());
    }

    // The surface: one row and its TIN file in the data source's folder.
    const auto& surfaces = *file.of(LandXmlConfig::Surfaces);
    EXPECT_EQ(
        rows(L"TerrainSurfaces", {L"Name", L"Description", L"Uri", L"SurfaceType", L"NumberOfTriangles"}),
        (std::map<std::wstring, std::wstring>{
            {L"Existing Ground", L"Existing Ground|Survey 2024|" + std::wstring(surfaces.getResourcePath()) +
                                     L"Existing Ground.qcvl|1|4"}}));
    EXPECT_NEAR(number(L"TerrainSurfaces", L"Existing Ground", L"MaxZ"), 55 * kFoot, 1e-9);
    const auto tin =
        kvo::TinSurface::Open(std::wstring(surfaces.getAbsResourcePath()) + L"Existing Ground.qcvl", true);
    ASSERT_TRUE(tin);
    EXPECT_EQ(tin->TriangleCount(), 4);

    // Centre lines of the corridors (an alignment two roadways share is one row) and the
    // alignment no roadway uses.
    EXPECT_EQ(rows(L"Roads", {L"Description", L"ManualStyle"}),
              (std::map<std::wstring, std::wstring>{{L"CL-Main", L"Main road centre line|Harbor"},
                                                    {L"CL-Ramp", L"Ramp|Harbor"},
                                                    {L"CL-Spur", L"|Harbor"},
                                                    {L"CL-Unused", L"|Harbor"}}));
    // Nested parcels are imported as their children.
    EXPECT_EQ(rows(L"Coverages", {L"ManualStyle"}),
              (std::map<std::wstring, std::wstring>{
                  {L"Lot 7-1", L"Harbor"}, {L"Lot 7-2", L"Harbor"}, {L"Park", L"Harbor"}}));
    kvo::CityObject lot(model->Db(), std::wstring(L"Coverages"));
    const fdo::Expression lotFilter = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"Lot 7-1"));
    ASSERT_TRUE(lot.querySequential(&lotFilter) && lot.readNext());
    const auto ring = lot.getGeometry();
    lot.endQuery();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->type(), kvo::GeometryBuffer::Type::Polygon);
    ASSERT_EQ(ring->parts().front().size(), 5u) << "closed";
    EXPECT_EQ(ring->GetBBox2d(), ymr::makeBox2d(1000000.0, 200000.0, 1000100.0, 200100.0));

    // Structures: sizes in inches, heights in feet, both stored in metres.
    EXPECT_EQ(rows(L"Structures", {L"Name", L"ConnectorType"}),
              (std::map<std::wstring, std::wstring>{
                  {L"MH-1_MH-1", L"MH-1|1"}, {L"MH-2_MH-2", L"MH-2|2"}, {L"OUT-1_OUT-1", L"OUT-1|5"}}));
    EXPECT_NEAR(number(L"Structures", L"MH-1_MH-1", L"Height"), 8 * kFoot, 1e-12);
    EXPECT_NEAR(number(L"Structures", L"MH-1_MH-1", L"SizeX"), 48 * kInch, 1e-12);
    EXPECT_NEAR(number(L"Structures", L"MH-2_MH-2", L"SizeY"), 36 * kInch, 1e-12);

    // Pipes: type and size by cross-section; the channel takes its wider width.
    EXPECT_EQ(
        rows(L"Pipelines", {L"Name", L"PipeType", L"Description"}),
        (std::map<std::wstring, std::wstring>{{L"P-1_P-1", L"P-1|1|15 inch RCP"}, {L"P-2_P-2", L"P-2|6|"}}));
    EXPECT_NEAR(number(L"Pipelines", L"P-1_P-1", L"SizeX"), 15 * kInch, 1e-12);
    EXPECT_NEAR(number(L"Pipelines", L"P-2_P-2", L"SizeX"), 24 * kInch, 1e-12);
    EXPECT_NEAR(number(L"Pipelines", L"P-2_P-2", L"SizeY"), 36 * kInch, 1e-12);
    kvo::CityObject pipe(model->Db(), std::wstring(L"Pipelines"));
    const fdo::Expression pipeFilter = kvo::CityObject::CreateFilterByExternalID(fdo::Value(L"P-1_P-1"));
    ASSERT_TRUE(pipe.querySequential(&pipeFilter) && pipe.readNext());
    const auto flow = pipe.getGeometry();
    pipe.endQuery();
    ASSERT_TRUE(flow && flow->is3d());
    // From the wall of MH-1 (2 ft from its centre) to the wall of MH-2 (1.5 ft), at the inverts.
    EXPECT_NEAR(flow->parts().front().front().x, 1000052.0, 1e-4);
    EXPECT_NEAR(flow->parts().front().back().x, 1000248.5, 1e-4);
    EXPECT_NEAR(flow->parts().front().front().z, 53.0 - 0.5 * 2 / 200, 1e-4);
}

// A model whose heights have a unit of their own (a compound system): a surface's heights stay in
// that unit in its TIN, and its height range is stored in metres of it, not of the plane's unit.
TEST_F(LandXmlFixture, SurfaceHeightRangesAreMetresOfTheModelsHeightUnit)
{
    constexpr double kIntlFoot = 0.3048;
    struct Case
    {
        const char* fileCS; // the file's code, without "EPSG:"
        const wchar_t* modelCS;
        double x, y, step; // a corner of the surface in the file's plane, and its size
        double fileMetres; // metres per height unit of the file and of the model
        double modelMetres;
    } cases[] = {
        // plane metres, heights US feet
        {"32618+6360", L"EPSG:32618+6360", 585000, 4510000, 30, kFoot, kFoot},
        {"2263+5703", L"EPSG:2263+5703", 1000000, 200000, 30, 1.0, 1.0},     // plane US feet, heights metres
        {"2263+6360", L"EPSG:2263+6360", 1000000, 200000, 30, kFoot, kFoot}, // US feet both
        {"32615+8228", L"EPSG:32615+8228", 500000, 4500000, 30, kIntlFoot, kIntlFoot},
        {"4269+6360", L"EPSG:4269+6360", -74.0, 40.7, 0.001, kFoot, kFoot},  // degrees, heights US feet
        {"4326", L"EPSG:4326", 9.0, 48.0, 0.001, 1.0, 1.0},                  // degrees, heights metres
        {"2263+6360", L"EPSG:26918+5703", 1000000, 200000, 30, kFoot, 1.0},  // carried into metres
        {"26918+5703", L"EPSG:26918+6360", 585000, 4510000, 30, 1.0, kFoot}, // carried into US feet
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fileCS) + " into " + utf8(c.modelCS));
        kvo::api::NewCityModelConfig modelConfig;
        modelConfig.modelCSCode = c.modelCS;
        model = createModel(L"Heights" + std::to_wstring(i++), modelConfig);
        ASSERT_TRUE(model);
        // Points are "northing easting elevation"; heights 100 to 102 of the file's unit.
        const std::string x0 = std::to_string(c.x), x1 = std::to_string(c.x + c.step);
        const std::string y0 = std::to_string(c.y), y1 = std::to_string(c.y + c.step);
        const std::string points = "<P id=\"1\">" + y0 + " " + x0 + " 100</P><P id=\"2\">" + y1 + " " + x0 +
                                   " 101</P><P id=\"3\">" + y1 + " " + x1 + " 102</P>";
        const std::string text =
            "<?xml version=\"1.0\"?><LandXML>"
            "<CoordinateSystem epsgCode=\"" +
            std::string(c.fileCS) +
            "\"/><Surfaces><Surface name=\"Ground\"><Definition surfType=\"TIN\"><Pnts>" + points +
            "</Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces></LandXML>";
        const auto config =
            connect(write(text, L"heights" + std::to_wstring(i) + L".xml")).of(LandXmlConfig::Surfaces);
        ASSERT_TRUE(config);
        ASSERT_FALSE(config->sourceCoordSys.empty()) << "the file's system is taken";
        ASSERT_TRUE(run(*config).ok) << utf8(config->importError());

        // The TIN's heights are in the model's height unit.
        const double toModel = c.fileMetres / c.modelMetres;
        const auto tin =
            kvo::TinSurface::Open(std::wstring(config->getAbsResourcePath()) + L"Ground.qcvl", true);
        ASSERT_TRUE(tin);
        EXPECT_NEAR(tin->GetBBox().min[2], 100 * toModel, 1e-6);
        EXPECT_NEAR(tin->GetBBox().max[2], 102 * toModel, 1e-6);
        EXPECT_NEAR(number(L"TerrainSurfaces", L"Ground", L"MinZ"), 100 * c.fileMetres, 1e-6);
        EXPECT_NEAR(number(L"TerrainSurfaces", L"Ground", L"MaxZ"), 102 * c.fileMetres, 1e-6);
    }
}

TEST_F(LandXmlFixture, ReimportUpdatesItsRowsAndACancelKeepsThem)
{
    const std::wstring path = write(landXmlSample());
    const auto corridors = connect(path).of(LandXmlConfig::Corridors);
    ASSERT_TRUE(corridors);
    Counts n = run(*corridors);
    ASSERT_TRUE(n.ok) << utf8(corridors->importError());
    EXPECT_EQ(n.inserted, 3u);

    n = run(*corridors);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.inserted, 0u);
    EXPECT_EQ(n.updated, 3u);
    EXPECT_EQ(n.removed, 0u);

    // The roadway "Spur Road" leaves the file: its own centre line goes, the shared one stays.
    write(replaced(landXmlSample(), "<Roadway name=\"Spur Road\" alignmentRefs=\"CL-Spur CL-Main\"/>", ""));
    n = run(*corridors);
    ASSERT_TRUE(n.ok) << utf8(corridors->importError());
    EXPECT_EQ(n.updated, 2u);
    EXPECT_EQ(n.removed, 1u);

    // A cancel reports a cancel, not a success, and leaves the rows and the date as they were.
    write(landXmlSample());
    const std::string before = snapshot();
    const std::wstring date = corridors->dateOfImport;
    kvo::Progress::Listener listener;
    listener.changed = [](const kvo::Progress& p) {
        if (p.description() == L"Importing LandXML data...") {
            const_cast<kvo::Progress&>(p).requestCancel();
        }
    };
    kvo::Progress::SetListener(listener);
    n = run(*corridors);
    kvo::Progress::SetListener({});
    EXPECT_FALSE(n.ok);
    EXPECT_TRUE(corridors->importWasCancelled());
    EXPECT_THAT(utf8(corridors->importError()), HasSubstr("cancelled"));
    EXPECT_EQ(corridors->dateOfImport, date);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(LandXmlFixture, BadInputFailsWithItsReasonAndLeavesTheModelAsItWas)
{
    const std::string sample = landXmlSample();
    const std::wstring path = write(sample);
    const Connected file = connect(path);
    for (const auto& c : file.configs) {
        ASSERT_TRUE(run(*c).ok) << utf8(c->importError());
    }
    const std::string before = snapshot();

    const struct Case
    {
        const char* name;
        std::string text;
        int category;
        const char* reason;
    } cases[] = {
        {"a DTD", replaced(sample, "<LandXML ", "<!DOCTYPE LandXML [<!ENTITY e \"x\">]>\n<LandXML "),
         LandXmlConfig::Surfaces, "DTD"},
        {"an external entity",
         replaced(replaced(sample, "<LandXML ",
                           "<!DOCTYPE LandXML [<!ENTITY e SYSTEM \"/etc/hostname\">]>\n<LandXML "),
                  "name=\"Harbor Road\"/>", "name=\"&e;\"/>"),
         LandXmlConfig::Pipes, "DTD"},
        {"a truncated file", sample.substr(0, sample.find("<PipeNetworks>")), LandXmlConfig::Structures,
         "truncated"},
        {"a face naming no point", replaced(sample, "<F>2 3 5</F>", "<F>2 3 99</F>"), LandXmlConfig::Surfaces,
         "Face 2 of the surface 'Existing Ground' names the point 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        auto config = file.of(c.category);
        EXPECT_FALSE(run(*config).ok);
        EXPECT_FALSE(config->importWasCancelled());
        EXPECT_THAT(utf8(config->importError()), HasSubstr(c.reason));
        EXPECT_EQ(snapshot(), before) << "nothing half imported, nothing removed";
    }
    // One roadway of two rests on an alignment of zero length: the other is imported, the
    // failure is named with the alignment, and no earlier row goes.
    write(without(replaced(sample, "<End>200300.000 1000200.000</End></Line>",
                           "<End>200300.000 1000000.000</End></Line>"),
                  "<Curve rot=\"cw\"", "</Curve>"));
    const auto corridors = file.of(LandXmlConfig::Corridors);
    const auto roads = rows(L"Roads", {L"Name"});
    const Counts roadRun = run(*corridors);
    ASSERT_TRUE(roadRun.ok) << utf8(corridors->importError());
    EXPECT_EQ(roadRun.removed, 0u);
    std::string roadNotes;
    for (const std::wstring& note : corridors->importNotes()) {
        roadNotes += utf8(note) + "\n";
    }
    EXPECT_THAT(roadNotes, HasSubstr("Failed to import element 'Harbor Road'"));
    EXPECT_THAT(roadNotes, HasSubstr("'CL-Ramp' has zero length"));
    EXPECT_EQ(rows(L"Roads", {L"Name"}), roads);

    // Elements that cannot become rows are named, each with its reason (an unknown cross-section,
    // a pipe between two unknown structures, a pipe whose end structure alone is unknown); the
    // others are imported, and no earlier row goes.
    const Connected pipes = connect(write(replaced(
        replaced(sample, "<CircPipe diameter=\"15.0\" thickness=\"2.0\"/>", "<PolyPipe/>"), "</Pipes>",
        "<Pipe name=\"P-3\" refStart=\"MH-8\" refEnd=\"MH-9\"><CircPipe diameter=\"12\"/></Pipe>"
        "<Pipe name=\"P-4\" refStart=\"MH-2\" refEnd=\"MH-9\"><CircPipe diameter=\"12\"/></Pipe></Pipes>")));
    const auto pipeConfig = pipes.of(LandXmlConfig::Pipes);
    ASSERT_TRUE(pipeConfig);
    const auto before2 = rows(L"Pipelines", {L"Name"});
    const Counts n = run(*pipeConfig);
    ASSERT_TRUE(n.ok) << utf8(pipeConfig->importError());
    EXPECT_EQ(n.removed, 0u);
    std::string why;
    for (const std::wstring& note : pipeConfig->importNotes()) {
        why += utf8(note) + "\n";
    }
    EXPECT_THAT(why, HasSubstr("'P-1'. Reason: Unsupported pipe type found in pipe element P-1."));
    // Each names the structure that is missing, so that the user knows what to add.
    EXPECT_THAT(why,
                HasSubstr("'P-3'. Reason: The pipe 'P-3' cannot be placed: its start structure 'MH-8' is "
                          "not in the file and its end structure 'MH-9' is not in the file."));
    EXPECT_THAT(why,
                HasSubstr("'P-4'. Reason: The pipe 'P-4' cannot be placed: its end structure 'MH-9' is not "
                          "in the file."));
    EXPECT_THAT(why, testing::Not(HasSubstr("'P-2'")));
    EXPECT_EQ(rows(L"Pipelines", {L"Name"}), before2) << "P-2 again, and P-1's earlier row stays";
    EXPECT_TRUE(rows(L"Pipelines", {L"Name"}).count(L"P-1_P-1"));
}

TEST_F(LandXmlFixture, AnElementThatFailsHalfwayLeavesNoneOfItsRows)
{
    // Block 7's first lot reads, its second has two corners only: the block is named as failed
    // and leaves no lot behind; the park beside it is imported.
    const std::string sample = landXmlSample();
    const size_t lot = sample.find("<Parcel name=\"Lot 7-2\">");
    const size_t lotEnd = sample.find("</Parcel>", lot) + 9;
    ASSERT_NE(lot, std::string::npos);
    const std::string broken =
        sample.substr(0, lot) +
        "<Parcel name=\"Lot 7-2\"><CoordGeom><Line><Start>200000.000 1000100.000</Start>"
        "<End>200000.000 1000200.000</End></Line></CoordGeom></Parcel>" +
        sample.substr(lotEnd);
    const auto config = connect(write(broken)).of(LandXmlConfig::Parcels);
    ASSERT_TRUE(config);
    const Counts n = run(*config);
    ASSERT_TRUE(n.ok) << utf8(config->importError());
    std::string notes;
    for (const std::wstring& note : config->importNotes()) {
        notes += utf8(note) + "\n";
    }
    EXPECT_THAT(notes, HasSubstr("Failed to import element 'Block 7'"));
    EXPECT_THAT(notes, HasSubstr("fewer than three corners"));
    const auto coverages = rows(L"Coverages", {L"ExternalID"});
    EXPECT_EQ(coverages.size(), 1u);
    EXPECT_TRUE(coverages.count(L"Park"));
    EXPECT_EQ(n.inserted, 1u) << "the lot taken back is not counted";
}

TEST_F(LandXmlFixture, SurfaceNamesNeverChooseAPathOutsideTheResourceFolder)
{
    const char* names[] = {"../../../escape", "/tmp/absolute", "sub/dir", "..", "x:y", "x_y", "Ground"};
    std::string surfaces;
    for (const char* n : names) {
        surfaces += std::string("<Surface name=\"") + n +
                    "\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 1</P><P id=\"2\">0 10 1</P>"
                    "<P id=\"3\">10 10 2</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>";
    }
    const auto config = connect(write("<?xml version=\"1.0\"?><LandXML><CoordinateSystem epsgCode=\"2263\"/>"
                                      "<Surfaces>" +
                                      surfaces + "</Surfaces></LandXML>"))
                            .of(LandXmlConfig::Surfaces);
    ASSERT_TRUE(config);
    ASSERT_TRUE(run(*config).ok) << utf8(config->importError());

    const std::wstring folder = config->getAbsResourcePath();
    std::set<std::wstring> files;
    kvo::File::ProcessEntries(
        [&](const std::wstring& p) {
            files.insert(p.substr(folder.size()));
            return true;
        },
        folder, L"*", kvo::File::Files | kvo::File::Recursive | kvo::File::Hidden);
    EXPECT_EQ(files, (std::set<std::wstring>{L"___.._.._escape.qcvl", L"_tmp_absolute.qcvl", L"sub_dir.qcvl",
                                             L"__.qcvl", L"x_y.qcvl", L"x_y (2).qcvl", L"Ground.qcvl"}));
    const auto uris = rows(L"TerrainSurfaces", {L"Uri"});
    ASSERT_EQ(uris.size(), 7u);
    for (const auto& [name, uri] : uris) {
        EXPECT_EQ(uri.rfind(config->getResourcePath(), 0), 0u) << utf8(uri);
    }
    EXPECT_FALSE(kvo::File::Exists(root + L"escape.qcvl"));
}

TEST_F(LandXmlFixture, CorridorsOfSurfacesAloneBringTheirSurfacesOnce)
{
    const std::string text =
        replaced(landXmlSample(), "<Roadway name=\"Spur Road\" alignmentRefs=\"CL-Spur CL-Main\"/>",
                 "<Roadway name=\"Spur Road\" surfaceRefs=\"Existing Ground Gone\"/>"
                 "<Roadway name=\"Quay\" surfaceRefs=\"Existing Ground\"/>");
    const auto corridors = connect(write(text)).of(LandXmlConfig::Corridors);
    ASSERT_TRUE(corridors);
    corridors->sourceIDs = {L"Spur Road", L"Quay"}; // both bring the one surface
    for (int run_ = 0; run_ < 2; ++run_) {
        ASSERT_TRUE(run(*corridors).ok) << utf8(corridors->importError());
        EXPECT_EQ(rows(L"TerrainSurfaces", {L"Uri"}).size(), 1u) << "a re-import replaces, never adds";
    }
    EXPECT_TRUE(log.contains("Spur Road: Gone surface element is missing."));
    EXPECT_TRUE(rows(L"Roads", {L"Uri"}).empty()) << "no centre line without alignments";
    const std::wstring uri = rows(L"TerrainSurfaces", {L"Uri"}).begin()->second;
    const std::wstring tin = model->Db()->FilesPath() + uri.substr(1); // the row's path starts with "/"
    EXPECT_TRUE(kvo::File::IsFile(tin));

    uint64_t removed = 0;
    corridors->remove(nullptr, &removed);
    EXPECT_EQ(removed, 1u);
    EXPECT_TRUE(rows(L"TerrainSurfaces", {L"Uri"}).empty());
    EXPECT_FALSE(kvo::File::Exists(tin));
}
