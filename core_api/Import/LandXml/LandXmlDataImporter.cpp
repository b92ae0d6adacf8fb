/*
 * Imports one category of LandXML elements into the city database. impl() parses the file, creates
 * the row object for the category and hands the parser's name map to importElements(), which looks
 * up the configured names and brackets an element with beginElement() and endElement(). The
 * import() overload for the element's type converts the geometry, fills the shared row object and
 * commits it. Errors travel as exceptions up to importElements(), which takes the element back and
 * goes on to the next. Three sets and a flag remember what the run has done, so that shared
 * alignments and surfaces are written once.
 */
#include "core_api/Import/LandXml/LandXmlDataImporter.h"

#include "core_api/Import/LandXml/LandXmlDataImportConfig.h"
#include "core_api/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Coverage.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/LandXML/LandXMLAlignmentConverter.h"
#include "YMR_Data/LandXML/LandXMLPipeConverter.h"
#include "YMR_Data/LandXML/LandXMLStructConverter.h"
#include "YMR_Data/LandXML/LandXMLSurfaceConverter.h"
#include "YMR_Data/PipeConnector.h"
#include "YMR_Data/Pipeline.h"
#include "YMR_Data/TerrainSurface.h"

#include <QString>

#include <cmath>
#include <cwctype>
#include <stdexcept>

namespace kvo::api {

namespace {

// Arcs and spirals of centre lines and parcels: at most one degree of turn per chord.
constexpr double kMaxTurnDegrees = 1.0;
constexpr size_t kMaxFileNameLength = 120;

// Carries a wide message through std::runtime_error, which holds narrow text. importElements()
// turns it back with U2W, so the two conversions have to stay a pair. LX::Exception has its own
// handler there, which puts the words "LandXML error" before its message.
[[noreturn]] void throwText(const std::wstring& text)
{
    throw std::runtime_error(kvo::W2U(text));
}

// Lets a dimension through unless it is NaN, which is taken as a value the file does not give.
// Zero and negative values pass.
double number(double v, const std::wstring& what, const std::wstring& pipe)
{
    if (std::isnan(v)) {
        throw LX::Exception(L"The cross-section of the pipe '" + pipe + L"' gives no " + what + L".");
    }
    return v;
}

} // namespace

LandXmlDataImporter::LandXmlDataImporter(const LandXmlDataImportConfig* config_)
    : DataImporter(config_), lxConfig(config_)
{
}

ymr::BBox3d LandXmlDataImporter::srcExtent() const
{
    return lxConfig->srcBBox;
}

bool LandXmlDataImporter::impl()
{
    parser = std::make_shared<kvo::LandXMLParser>();
    const std::wstring& path = lxConfig->connectionString;
    if (!parser->isLandXMLFileValid(path) || !parser->loadLandXMLFile(path) || !parser->getLandXMLContent()) {
        fail(L"The LandXML document couldn't be parsed: " + parser->lastError() + L" (" + path + L")");
        return false;
    }
    sourceUnits = parser->getSourceUnits();
    diameterUnits = parser->getSourceDiameterUnits();
    kvo::Database* db = config->database;
    const int16_t classId = db->GetClassID(config->targetClassName);

    // The row object made here is reused for the elements that follow, so an import method has to
    // set what differs between elements before it commits. A corridor run starts with featureRow
    // alone; import() for roadways makes surfaceRow when it comes to a surface.
    switch (lxConfig->sourceType) {
    case LandXmlDataImportConfig::Surfaces:
        surfaceRow = std::make_shared<kvo::TerrainSurface>(db);
        importElements(parser->getSurfaceMap());
        break;
    case LandXmlDataImportConfig::Corridors:
        featureRow = std::make_shared<kvo::CityFeature>(db, classId);
        importElements(parser->getRoadwayMap());
        break;
    case LandXmlDataImportConfig::Parcels:
        coverageRow = std::make_shared<kvo::Coverage>(db, classId);
        importElements(parser->getParcelMap());
        break;
    case LandXmlDataImportConfig::Pipes:
        parser->derivePipesFromStructs();
        pipelineRow = std::make_shared<kvo::Pipeline>(db, classId);
        importElements(parser->getPipeMap());
        break;
    case LandXmlDataImportConfig::Structures:
        connectorRow = std::make_shared<kvo::PipeConnector>(db, classId);
        importElements(parser->getStructMap());
        break;
    case LandXmlDataImportConfig::Alignments:
        featureRow = std::make_shared<kvo::CityFeature>(db, classId);
        importElements(parser->getAlignmentMap());
        break;
    default:
        break;
    }
    return true;
}

// Walks the configured names in their order, not the map's; the element type T picks the import()
// overload. The verdict falls after the loop: the run fails if nothing was imported and something
// failed, otherwise the failures are reported as skipped rows.
template <class T> void LandXmlDataImporter::importElements(const kvo::LandXMLParser::MapPtr<T>& elements)
{
    const std::vector<std::wstring>& names = lxConfig->sourceIDs;
    kvo::Progress progress(L"Importing LandXML data...", 0, 2, true);
    size_t imported = 0;
    std::vector<std::wstring> failures;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring& name = names[i];
        const auto it = elements->find(name);
        if (it != elements->end()) {
            // An element is imported whole or not at all: one that fails after some of its rows
            // (a roadway's second centre line, a block's second lot) takes them back.
            if (!beginElement()) {
                fail(L"The import of element '" + name + L"' could not begin.");
                return;
            }
            // Taking rows back does not reset these members, so they are copied first and restored
            // on failure. Say roadways R1 and R2 share alignment A, and R1 fails after writing it:
            // A's row is gone again, and a name left in m_centreLines would make R2 pass over it.
            // m_tinFiles is not copied, so a failed surface's file name stays taken.
            const auto centreLines = m_centreLines;
            const auto corridorSurfaces = m_corridorSurfaces;
            const bool droppedCorridorSurfaces = m_droppedCorridorSurfaces;
            std::wstring failure;
            try {
                import(it->second.get());
            } catch (const LX::Exception& e) {
                failure = L"Failed to import element '" + name + L"'. Reason: LandXML error (" + e.message() +
                          L").";
            } catch (const std::exception& e) {
                failure = L"Failed to import element '" + name + L"'. Reason: " + kvo::U2W(e.what()) + L".";
            }
            endElement(failure.empty());
            if (failure.empty()) {
                ++imported;
            } else {
                failures.push_back(failure);
                m_centreLines = centreLines;
                m_corridorSurfaces = corridorSurfaces;
                m_droppedCorridorSurfaces = droppedCorridorSurfaces;
            }
            if (failed()) {
                return;
            }
        }
        // The position counts whether or not the name was found: three names give 33, 66 and 100.
        // Multiplying before dividing matters, as the integer quotient alone would stay 0 until
        // the last name.
        progress.updateValue(static_cast<int>((i + 1) * 100 / names.size()));
        if (progress.isCancelRequested()) {
            markCancelled();
            return;
        }
    }
    // A list whose names are all missing from the file has no failures, so it ends without an
    // error although nothing was imported.
    if (imported == 0 && !failures.empty()) {
        std::wstring text;
        for (const std::wstring& f : failures) {
            text += (text.empty() ? L"" : L" ") + f;
        }
        fail(text);
        return;
    }
    // The elements that read are imported; each one that did not is named, and as the run cannot
    // tell its earlier rows from those of elements the file dropped, it removes none of them.
    for (const std::wstring& f : failures) {
        skipRow(f + L" Its earlier rows are kept.");
    }
}

void LandXmlDataImporter::toModel(kvo::GeometryBuffer& geometry, const std::wstring& element) const
{
    if (!geoTransform(geometry)) {
        throw LX::Exception(L"A point of '" + element +
                            L"' cannot be carried into the model's coordinate system.");
    }
}

// Cuts the name to length, replaces characters, masks leading dots and then numbers the result
// until it is new to the run. "Site A/B" becomes "Site A_B.qcvl", ".." becomes "__.qcvl" and an
// empty name becomes "surface.qcvl".
std::wstring LandXmlDataImporter::tinFileName(const std::wstring& surfaceName)
{
    std::wstring base;
    for (wchar_t c : surfaceName.substr(0, kMaxFileNameLength)) {
        const bool unsafe = c < 32 || c == 127 || std::wcschr(L"/\\:*?\"<>|", c) != nullptr;
        base += unsafe ? L'_' : c;
    }
    // A leading dot would hide the file, and "." or ".." name no file of their own.
    for (size_t i = 0; i < base.size() && base[i] == L'.'; ++i) {
        base[i] = L'_';
    }
    if (base.find_first_not_of(L' ') == std::wstring::npos) {
        base = L"surface" + base;
    }
    std::wstring name = base + L".qcvl";
    // The insert in the condition both tests and claims the name. The comparison is in lower case
    // while the returned name keeps its own: after "Top", the surface "TOP" gets "TOP (2).qcvl"
    // and "top" then gets "top (3).qcvl".
    for (int n = 2; !m_tinFiles.insert(QString::fromStdWString(name).toLower().toStdWString()).second; ++n) {
        name = base + L" (" + std::to_wstring(n) + L").qcvl";
    }
    return name;
}

// Writes the TIN file first and the row second, so no row is committed for a file that could not
// be made. There is no toModel() call here, because the converter is given the transformation
// itself.
void LandXmlDataImporter::import(const LX::Surface* surface)
{
    std::wstring relPath, absPath;
    internalResourceName(tinFileName(surface->name), relPath, absPath);
    if (absPath.empty()) {
        throwText(L"No file name could be made for the surface.");
    }
    const kvo::LandXMLSurfaceConverter converter(parser->getPointRefs());
    const kvo::TinSurfacePtr tin = converter.convert(surface, tf.get(), absPath);
    if (!tin) {
        throwText(L"Failed to create file: " + absPath);
    }
    const ymr::BBox3d box = tin->GetBBox();
    surfaceRow->setName(surface->name.c_str());
    surfaceRow->setDescription(surface->desc.c_str());
    surfaceRow->setGeometry(
        kvo::GeometryBuffer::FromBBox(ymr::makeBox2d(box.min[0], box.min[1], box.max[0], box.max[1])));
    surfaceRow->setUri(relPath.c_str());
    surfaceRow->setSurfaceType(1);
    surfaceRow->setNumberOfTriangles(tin->TriangleCount());
    surfaceRow->setExternalID(surface->name.c_str());
    const auto cs = config->database->GetCoordinateSystem();
    // The TIN's heights are in the model's height unit (a compound system's vertical part's,
    // metres for a geographic plane without one), not its plane's.
    const double toMetres = cs ? kvo::UnitConverter::UnitToMeters(cs->GetHeightUOM(), 1.0) : 1.0;
    surfaceRow->setMinZ(box.min[2] * toMetres);
    surfaceRow->setMaxZ(box.max[2] * toMetres);
    commit(*surfaceRow);
}

// Alignment references take precedence: a roadway that has them returns before its surface
// references are looked at. A reference the file lacks is logged and the remaining ones are still
// tried. This does not throw, so the roadway counts as imported.
void LandXmlDataImporter::import(const LX::Roadway* roadway)
{
    const std::wstring& r = roadway->name;
    if (roadway->alignmentRefs) {
        const auto alignments = parser->getAlignmentMap();
        const kvo::LandXMLAlignmentConverter converter(kMaxTurnDegrees);
        for (const std::wstring& ref : *roadway->alignmentRefs) {
            const auto it = alignments->find(ref);
            if (it == alignments->end()) {
                KVO_LOG_WARN(logsrc::LandXmlDataImporter,
                             r + L": " + ref +
                                 L" alignment element is missing. This roadway element will be skipped.");
                continue;
            }
            insertCenterLineIntoDB(it->second.get(), converter.convert(it->second.get()));
        }
        return;
    }
    if (!roadway->surfaceRefs) {
        KVO_LOG_WARN(logsrc::LandXmlDataImporter,
                     r + L": Both \"alignmentRefs\" and \"surfaceRefs\" attributes are missing. This "
                         L"roadway element will be skipped.");
        return;
    }
    const auto surfaces = parser->getSurfaceMap();
    for (const std::wstring& ref : *roadway->surfaceRefs) {
        const auto it = surfaces->find(ref);
        if (it == surfaces->end()) {
            KVO_LOG_WARN(logsrc::LandXmlDataImporter,
                         r + L": " + ref +
                             L" surface element is missing. This roadway element will be skipped.");
            continue;
        }
        // Claims the surface before importing it, which also covers a reference repeated within
        // one roadway. If the import throws, importElements() puts the set back.
        if (!m_corridorSurfaces.insert(ref).second) {
            continue; // another roadway brought it already
        }
        KVO_LOG_INFO(
            logsrc::LandXmlDataImporter,
            r + L": Importing a roadway element without any alignment reference. Referenced surface \"" +
                ref + L"\" will be merged with existing terrain surface.");
        // Has to come before the run's first surface is committed: the removal goes by data
        // source, and later on it would take the new rows as well. The flag inside turns further
        // calls into no-ops.
        dropEarlierCorridorSurfaces();
        surfaceRow = std::make_shared<kvo::TerrainSurface>(config->database);
        import(it->second.get());
    }
}

void LandXmlDataImporter::dropEarlierCorridorSurfaces()
{
    // The run's bookkeeping of earlier objects covers the target class only; terrain
    // surfaces that a corridor brought last time would otherwise stay beside the new ones,
    // pointing at files of a folder the run replaces.
    if (m_droppedCorridorSurfaces) {
        return;
    }
    // Set before the removal is tried. If that throws, importElements() restores the old value, so
    // the next roadway with surfaces tries again.
    m_droppedCorridorSurfaces = true;
    kvo::TerrainSurface earlier(config->database);
    const fdo::Expression filter = kvo::CityObject::CreateFilterByDataSourceID(config->dataSourceGuid);
    if (earlier.remove(&filter) < 0) {
        throwText(L"The terrain surfaces of the earlier import could not be replaced.");
    }
}

void LandXmlDataImporter::import(const LX::Alignment* alignment)
{
    const kvo::LandXMLAlignmentConverter converter(kMaxTurnDegrees);
    insertCenterLineIntoDB(alignment, converter.convert(alignment));
}

void LandXmlDataImporter::insertCenterLineIntoDB(const LX::Alignment* alignment,
                                                 const kvo::GeometryBufferPtr& geometry)
{
    // Roadways may share an alignment; its centre line is written once, or each re-import
    // would add one more row of it.
    if (!m_centreLines.insert(alignment->name).second) {
        return;
    }
    toModel(*geometry, alignment->name);
    featureRow->setExternalID(alignment->name.c_str());
    featureRow->setDescription(alignment->desc.c_str());
    featureRow->setGeometry(geometry);
    featureRow->setManualStyle(lxConfig->style.c_str());
    commit(*featureRow);
}

// Descends to the leaves: a parcel with child parcels writes no row of its own, even if it has
// geometry. A leaf without geometry is passed over without an error.
void LandXmlDataImporter::import(const LX::Parcel* parcel)
{
    if (parcel->parcels) {
        for (const auto& child : *parcel->parcels) {
            import(child.get());
        }
        return;
    }
    if (!parcel->coordGeom) {
        return;
    }
    kvo::GeometryBufferPtr ring;
    try {
        ring = kvo::LandXMLAlignmentConverter(kMaxTurnDegrees).convert(parcel->coordGeom.get());
    } catch (const LX::Exception& e) {
        // Adds the name of the parcel that failed, since importElements() knows the listed element
        // alone, and that may be a block with many lots below it.
        throw LX::Exception(L"Parcel '" + parcel->name + L"': " + e.message());
    }
    auto points = ring->parts().front();
    if (points.size() < 3) {
        throw LX::Exception(L"The parcel '" + parcel->name + L"' has fewer than three corners.");
    }
    // Closes a ring that the file leaves open: corners A, B, C are stored as A, B, C, A. The
    // comparison is exact and in plan, so a ring that returns to its start at another height is
    // not closed a second time.
    if (points.front().x != points.back().x || points.front().y != points.back().y) {
        points.push_back(points.front());
    }
    auto polygon = std::make_shared<kvo::GeometryBuffer>();
    polygon->setType(kvo::GeometryBuffer::Type::Polygon, ring->is3d());
    polygon->addPart(std::move(points));
    toModel(*polygon, parcel->name);
    coverageRow->setExternalID(parcel->name.c_str());
    coverageRow->setGeometry(polygon);
    coverageRow->setManualStyle(lxConfig->style.c_str());
    commit(*coverageRow);
}

void LandXmlDataImporter::import(const LX::Struct* structure)
{
    insertIntoCityDB(structure, structure->name);
}

void LandXmlDataImporter::insertIntoCityDB(const LX::Struct* structure, const std::wstring& prefix)
{
    connectorRow->setName(structure->name.c_str());
    connectorRow->setDescription(structure->desc.c_str());
    // import() passes the structure's own name as prefix, so "S1" gets the id "S1_S1". The next
    // import finds the row by this id; another form of it would add rows instead of updating them.
    connectorRow->setExternalID((prefix + L"_" + structure->name).c_str());
    double sizeX = 0, sizeY = 0, height = 0, orientation = 0;
    kvo::PipeConnectorType type = kvo::PipeConnectorType::Junction;
    const kvo::GeometryBufferPtr point =
        kvo::LandXMLStructConverter::Convert(structure, sizeX, sizeY, height, orientation, type);
    connectorRow->setOrientation(orientation);
    connectorRow->setConnectorType(type);
    toModel(*point, structure->name);
    connectorRow->setGeometry(point);
    // Sizes and height come in different units. With sizes in millimetres and lengths in metres, a
    // size of 1200 is stored as 1.2 and a height of 2.5 stays 2.5.
    const double perUnit = kvo::UnitConverter::UnitToMeters(diameterUnits, 1.0);
    connectorRow->setSize(sizeX * perUnit, sizeY * perUnit);
    connectorRow->setHeight(kvo::UnitConverter::UnitToMeters(sourceUnits, height));
    connectorRow->setManualStyle(lxConfig->style.c_str());
    commit(*connectorRow);
}

void LandXmlDataImporter::import(const LX::Pipe* pipe)
{
    insertIntoCityDB(pipe, pipe->name);
}

// Checks in three stages: both ends unknown, then the cross-section, then the ends one by one. The
// order decides which reason is reported: a pipe with one unknown end and an unsupported section
// is reported for its section. The commit comes last, so a throw leaves values in pipelineRow but
// writes nothing.
void LandXmlDataImporter::insertIntoCityDB(const LX::Pipe* pipe, const std::wstring& prefix)
{
    const std::wstring& name = pipe->name;
    kvo::LandXMLParser::StructInfos& infos = parser->getStructInfos();
    // What keeps one end from being placed, for the message: the structure a user must add or fix.
    const auto missing = [&](const std::wstring& ref, const wchar_t* which) -> std::wstring {
        // infos leads from a structure's name to the pipes that meet it. An empty result means
        // that this end can be placed.
        if (ref.empty()) {
            return std::wstring(L"it names no structure at its ") + which;
        }
        const auto found = infos.find(ref);
        if (found == infos.end()) {
            return std::wstring(L"its ") + which + L" structure '" + ref + L"' is not in the file";
        }
        if (!found->second.count(name)) {
            // Every pipe that names a structure meets it, unless it has no place of its own.
            return std::wstring(L"its ") + which + L" structure '" + ref + L"' has no centre point (Center)";
        }
        return {};
    };
    if (!infos.count(pipe->refStart) && !infos.count(pipe->refEnd)) {
        throwText(L"The pipe '" + name + L"' cannot be placed: " + missing(pipe->refStart, L"start") +
                  L" and " + missing(pipe->refEnd, L"end") + L".");
    }
    pipelineRow->setName(name.c_str());
    pipelineRow->setDescription(pipe->desc.c_str());
    pipelineRow->setExternalID((prefix + L"_" + name).c_str());

    // A pipe without a cross-section gives a null pointer here, which fails the casts below and
    // ends in the throw of the last branch.
    const LX::Object* section = pipe->crossSection.get();
    int type = 0;
    double sizeX = 0, sizeY = 0;
    if (const auto* c = dynamic_cast<const LX::CircPipe*>(section)) {
        type = 1;
        sizeX = sizeY = number(c->diameter, L"diameter", name);
    } else if (const auto* e = dynamic_cast<const LX::ElliPipe*>(section)) {
        type = 2;
        sizeX = number(e->height, L"height", name);
        sizeY = number(e->span, L"span", name);
    } else if (const auto* g = dynamic_cast<const LX::EggPipe*>(section)) {
        type = 3;
        sizeX = number(g->height, L"height", name);
        sizeY = number(g->span, L"span", name);
    } else if (const auto* r = dynamic_cast<const LX::RectPipe*>(section)) {
        type = 5;
        sizeX = number(r->height, L"height", name);
        sizeY = number(r->width, L"width", name);
    } else if (const auto* ch = dynamic_cast<const LX::Channel*>(section)) {
        type = 6;
        sizeX = number(ch->height, L"height", name);
        // The wider of the two counts, so 2 at the bottom and 3 at the top give 3. Both must be
        // given.
        sizeY = std::max(number(ch->widthBottom, L"bottom width", name),
                         number(ch->widthTop, L"top width", name));
    } else {
        throwText(L"Unsupported pipe type found in pipe element " + name);
    }
    pipelineRow->setPipeType(type);
    const double perUnit = kvo::UnitConverter::UnitToMeters(diameterUnits, 1.0);
    pipelineRow->setSize(sizeX * perUnit, sizeY * perUnit);

    const std::wstring startMissing = missing(pipe->refStart, L"start");
    const std::wstring endMissing = missing(pipe->refEnd, L"end");
    if (!startMissing.empty() || !endMissing.empty()) {
        throwText(L"The pipe '" + name + L"' cannot be placed: " + startMissing +
                  (startMissing.empty() || endMissing.empty() ? L"" : L" and ") + endMissing + L".");
    }
    // operator[] would add an empty entry for an unknown structure, and find() would then return
    // end(). The checks above rule that out: both structures are known and both list this pipe, so
    // the iterators can be dereferenced.
    const auto& startInfo = infos[pipe->refStart];
    const auto& endInfo = infos[pipe->refEnd];
    const auto start = startInfo.find(name), end = endInfo.find(name);
    const kvo::GeometryBufferPtr line = kvo::LandXMLPipeConverter::Convert(
        start->second.point, end->second.point, pipe->center.get(), start->second.value, end->second.value);
    toModel(*line, name);
    pipelineRow->setGeometry(line);
    pipelineRow->setManualStyle(lxConfig->style.c_str());
    commit(*pipelineRow);
}

} // namespace kvo::api
