/*
 * Reads a LandXML file once and describes what can be imported from it. fileConnect() parses the
 * file, reports the kinds of elements that the import passes over, collects the element names by
 * category and hands out a filled configuration for a category that has names. The parser lives
 * for that call alone, so a configuration carries the path and the names, and the importer parses
 * the file again. UnusedAlignments() supplies the last category, and recognizes() decides by the
 * root element, not by the file extension.
 */
#include "core_api/Import/LandXml/LandXmlDataProvider.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/LandXml/LandXmlDataImportConfig.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "YMR_Core/File.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/LandXML/LandXMLParser.h"

#include <algorithm>
#include <map>

namespace kvo::api {

namespace {
const int kAllStates = kvo::Filter::All;

// What a message calls the elements of a kind that the import does not read.
std::wstring unreadKind(const std::wstring& element)
{
    static const std::map<std::wstring, std::wstring> names = {
        {L"CgPoint", L"survey point(s)"}, {L"CrossSect", L"cross-section(s)"},
        {L"Profile", L"profile(s)"},      {L"PlanFeature", L"plan feature(s)"},
        {L"Monument", L"monument(s)"},    {L"GradeModel", L"grade model(s)"},
        {L"Survey", L"survey record(s)"},
    };
    // "Monument" gives "monument(s) (Monument)"; a kind that is not in the table, say "Foo", gives
    // "element(s) (Foo)", so the file's own term is shown either way.
    const auto found = names.find(element);
    return (found != names.end() ? found->second : L"element(s)") + L" (" + element + L")";
}
} // namespace

std::vector<std::wstring> LandXmlDataProvider::UnusedAlignments(const kvo::LandXMLParser& parser)
{
    std::vector<std::wstring> all = parser.getAlignmentNames(kAllStates);
    std::vector<std::wstring> used;
    for (const std::wstring& roadway : parser.getRoadwayNames(kAllStates)) {
        for (const std::wstring& name : parser.getAlignmentNames(roadway)) {
            // References to alignments that the file lacks are left out. If a roadway has no
            // others, used stays empty and the early return below keeps the file's order.
            if (std::find(all.begin(), all.end(), name) != all.end()) {
                used.push_back(name);
            }
        }
    }
    // Roadways that use none of the alignments leave all of them unused.
    if (used.empty()) {
        return all;
    }
    std::sort(all.begin(), all.end());
    std::sort(used.begin(), used.end());
    std::vector<std::wstring> unused;
    // Needs both lists sorted, and counts duplicates: A, A, B less A gives A, B, while less A, A
    // it gives B.
    std::set_difference(all.begin(), all.end(), used.begin(), used.end(), std::back_inserter(unused));
    return unused;
}

void LandXmlDataProvider::fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                                      MessageEnumerator& messages) const
{
    const std::wstring path = file ? file : L"";
    kvo::LandXMLParser parser;
    if (!parser.isLandXMLFileValid(path) || !parser.loadLandXMLFile(path) || !parser.getLandXMLContent()) {
        const std::wstring text =
            L"The file could not be read as LandXML: " + path + L" (" + parser.lastError() + L")";
        messages(text.c_str());
        return;
    }
    parser.computeBBox();
    // What the import does not read is named, with how many, rather than left out in silence.
    std::wstring unread;
    for (const auto& [element, count] : parser.getLandXMLContent()->unread) {
        unread += (unread.empty() ? L"" : L", ") + std::to_wstring(count) + L" " + unreadKind(element);
    }
    if (!unread.empty()) {
        const std::wstring text = path + L": not imported: " + unread +
                                  L"; the LandXML import reads surfaces, roadways, alignments, parcels and "
                                  L"pipe networks.";
        messages(text.c_str());
    }
    const auto sourceCS = parser.getCoordinateSystem();
    // Stays null without a model or an open database object, and CheckCS() below is then given a
    // null model system.
    std::shared_ptr<kvo::SRSCoordSys> modelCS;
    if (model && model->Db()) {
        modelCS = model->Db()->GetCoordinateSystem();
    }
    struct Category
    {
        int32_t type;
        const wchar_t* suffix;
        std::vector<std::wstring> names;
    };
    // The order here is the order in which the configurations are handed out. Alignments that a
    // roadway uses are left to the Corridors entry, which writes their centre lines; listing them
    // under Alignments too would offer them twice.
    const Category categories[] = {
        {LandXmlDataImportConfig::Surfaces, L"Surfaces", parser.getTerrainSurfaceNames(kAllStates)},
        {LandXmlDataImportConfig::Corridors, L"Corridors", parser.getRoadwayNames(kAllStates)},
        {LandXmlDataImportConfig::Parcels, L"Parcels", parser.getParcelNames(kAllStates)},
        {LandXmlDataImportConfig::Pipes, L"Pipes", parser.getPipeNames(kAllStates)},
        {LandXmlDataImportConfig::Structures, L"Structs", parser.getStructNames(kAllStates)},
        {LandXmlDataImportConfig::Alignments, L"Alignments", UnusedAlignments(parser)},
    };
    bool csNoted = false;
    for (const Category& c : categories) {
        if (c.names.empty()) {
            continue;
        }
        auto config = std::make_shared<LandXmlDataImportConfig>(model);
        config->sourceType = c.type;
        config->connectionString = path;
        config->name = kvo::File::BaseName(path) + L" - " + c.suffix;
        config->sourceIDs = c.names;
        config->sourceCoordSys = IDataProvider::CheckCS(sourceCS.get(), modelCS.get());
        config->srcBBox = parser.getSrcExtent();
        config->setupDefaults();
        // Tested after setupDefaults(), so it sees the value the configuration ends up with. The
        // message is sent once per file, however many categories are affected, and its text
        // depends on whether the file gave a coordinate system that could be read. The
        // configuration is handed out all the same, for the user to complete.
        if (config->sourceCoordSys.empty() && !csNoted) {
            csNoted = true;
            const std::wstring text =
                path + L": " +
                (sourceCS
                     ? L"the file's coordinate system cannot be carried into the model's; set the source "
                       L"coordinate system."
                     : L"the file names no coordinate system that is known; set the source coordinate "
                       L"system, or set a local one such as \"XY-M\" and place it with a position.");
            messages(text.c_str());
        }
        configs(config);
        IDataProvider::LogFileConnect(path.c_str(), kvo::UXRWaypoint());
    }
}

// A null file is answered with false. The root name has to match exactly, including case.
bool LandXmlDataProvider::recognizes(const wchar_t* file) const
{
    return file && XmlRootName(file) == L"LandXML";
}

void LandXmlDataProvider::getExtensions(kvo::IEnumerate<const wchar_t*>& out) const
{
    out(L".xml");
    out(L".landxml");
}

} // namespace kvo::api
