/*
 * Loads a LandXML file through LandXMLReader into one shared document and answers name, unit,
 * coordinate system, extent and pipe queries from it. A load first empties the parser, then reads
 * into a local document and builds the name maps only after the read succeeded, so a refused file
 * leaves nothing but the error text. Extent and pipe points are not made by the load: computeBBox
 * and derivePipesFromStructs must be called after it, and the next load drops their results. Name
 * lists and maps treat doubled names alike, so a listed name leads to the element whose state was
 * tested.
 */
#include "YMR_Data/LandXML/LandXMLParser.h"

#include "YMR_Data/LandXML/LandXMLReader.h"

#include <set>

namespace kvo {

namespace {

// An unspecified state falls to the default and passes even with a filter of 0. The filter is a
// bit set: Existing and Destroyed together are 9, and 9 & 4 is 0, so an abandoned element is left
// out.
bool takes(LX::State state, int filter)
{
    switch (state) {
    case LX::State::Existing:
        return (filter & Filter::Existing) != 0;
    case LX::State::Proposed:
        return (filter & Filter::Proposed) != 0;
    case LX::State::Abandoned:
        return (filter & Filter::Abandoned) != 0;
    case LX::State::Destroyed:
        return (filter & Filter::Destroyed) != 0;
    default:
        return true;
    }
}

// Names in file order; an element without a name, or with the name of an earlier one, is left
// out, as the maps leave it out.
template <class T>
std::vector<std::wstring> namesOf(const std::vector<std::shared_ptr<T>>& elements, int filter)
{
    std::vector<std::wstring> names;
    std::set<std::wstring> seen;
    for (const auto& e : elements) {
        // The name is marked as seen before the state is tested. With a first 'EG' that is
        // existing and a second that is proposed, the Proposed filter lists no 'EG', since the map
        // would hand out the existing one.
        if (!e->name.empty() && seen.insert(e->name).second && takes(e->state, filter)) {
            names.push_back(e->name);
        }
    }
    return names;
}

template <class T> LandXMLParser::MapPtr<T> mapOf(const std::vector<std::shared_ptr<T>>& elements)
{
    auto map = std::make_shared<LandXMLParser::Map<T>>();
    for (const auto& e : elements) {
        if (!e->name.empty()) {
            // emplace leaves an entry that is already there alone, so the first element of a
            // doubled name wins.
            map->emplace(e->name, e);
        }
    }
    return map;
}

// Extent of the plan geometry and of the heights found, kept apart: a file may have no heights.
struct Extent
{
    ymr::BBox2d plan;
    // The limits start crossed, so minZ <= maxZ holds only once a height was added; computeBBox
    // tests for heights that way.
    double minZ = std::numeric_limits<double>::infinity();
    double maxZ = -std::numeric_limits<double>::infinity();

    void add(double x, double y, double z)
    {
        // Surface points given by reference carry NaN coordinates and must not reach the box. A
        // missing z alone still lets the plan position count.
        if (std::isnan(x) || std::isnan(y)) {
            return;
        }
        plan.add(ymr::Vec<2, double>{{x, y}});
        if (!std::isnan(z)) {
            minZ = std::min(minZ, z);
            maxZ = std::max(maxZ, z);
        }
    }
    void add(const LX::Point& p) { add(p.x, p.y, p.z); }

    // Arcs stay inside the triangle of their ends and PI; centres can lie far off.
    void add(const LX::CoordGeom* g)
    {
        if (!g) {
            return;
        }
        for (const auto& segment : g->segments) {
            std::visit(
                [this](const auto& s) {
                    using T = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<T, LX::IrregularLine>) {
                        for (const auto& p : s.points) {
                            add(p);
                        }
                    } else {
                        add(s.start);
                        add(s.end);
                        if constexpr (!std::is_same_v<T, LX::Line>) {
                            add(s.pi);
                        }
                    }
                },
                segment);
        }
    }

    void add(const std::vector<std::shared_ptr<LX::Parcel>>& parcels)
    {
        for (const auto& p : parcels) {
            add(p->coordGeom.get());
            if (p->parcels) {
                add(*p->parcels);
            }
        }
    }
};

// Half the smaller plan size of a structure's body, in the linear unit.
double wallOffset(const LX::Struct& s, double diameterToLinear)
{
    // A body without a size, or no body at all, ends at 0, so its pipes are not shortened. A
    // diameter of 1200 in millimetres with metres as the linear unit gives 0.5 * 1200 * 0.001 =
    // 0.6.
    double size = LX::NaN;
    if (const auto* c = dynamic_cast<const LX::CircStruct*>(s.body.get())) {
        size = c->diameter;
    } else if (const auto* r = dynamic_cast<const LX::RectStruct*>(s.body.get())) {
        size = std::min(r->length, r->width);
    }
    return std::isnan(size) ? 0.0 : 0.5 * size * diameterToLinear;
}

// The height where pipes meet a structure that gives no invert for them: its sump, else its
// centre's height, else its rim.
double bottomOf(const LX::Struct& s)
{
    for (double z : {s.elevSump, s.center.z, s.elevRim}) {
        if (!std::isnan(z)) {
            return z;
        }
    }
    return 0.0;
}

} // namespace

LandXMLParser::LandXMLParser()
{
    // Gives the map pointers their empty maps; getAlignmentNames and derivePipesFromStructs use
    // them without a null test.
    clear();
}

LandXMLParser::~LandXMLParser() = default;

void LandXMLParser::clear()
{
    m_doc.reset();
    // New maps are made instead of emptying the old ones, because callers may still hold those.
    // m_error is not touched here; loadLandXMLFile resets it itself.
    m_surfaces = std::make_shared<Map<LX::Surface>>();
    m_roadways = std::make_shared<Map<LX::Roadway>>();
    m_parcels = std::make_shared<Map<LX::Parcel>>();
    m_pipes = std::make_shared<Map<LX::Pipe>>();
    m_structs = std::make_shared<Map<LX::Struct>>();
    m_alignments = std::make_shared<Map<LX::Alignment>>();
    m_pointRefs.clear();
    m_structInfos.clear();
    m_extent = ymr::BBox3d();
}

// The document loaded before, its maps and the derived data stay as they are. After a true answer
// m_error keeps what it held, so it means something only after false.
bool LandXMLParser::isLandXMLFileValid(const std::wstring& path)
{
    std::wstring root;
    if (!LandXMLReader::ReadRoot(path, root, m_error)) {
        return false;
    }
    if (root != L"LandXML") {
        m_error = L"the root element is '" + root + L"', not LandXML";
        return false;
    }
    return true;
}

bool LandXMLParser::loadLandXMLFile(const std::wstring& path)
{
    clear();
    m_error.clear();
    // The reader may have filled part of the document when it refuses the file, so m_doc takes it
    // over only after success.
    auto doc = std::make_shared<LX::Document>();
    if (!LandXMLReader::Read(path, *doc, m_error)) {
        return false;
    }
    m_doc = doc;
    m_surfaces = mapOf(doc->surfaces);
    m_roadways = mapOf(doc->roadways);
    m_parcels = mapOf(doc->parcels);
    m_pipes = mapOf(doc->pipes);
    m_structs = mapOf(doc->structs);
    m_alignments = mapOf(doc->alignments);
    for (const auto& cg : doc->cgPoints) {
        if (cg.point.valid()) {
            // A point given with two coordinates has NaN as its z here, and users of the map must
            // expect that.
            m_pointRefs.emplace(cg.name, Point3{{cg.point.x, cg.point.y, cg.point.z}});
        }
    }
    return true;
}

Unit LandXMLParser::getSourceUnits() const
{
    return m_doc ? m_doc->linearUnit : Unit::Meter;
}

Unit LandXMLParser::getSourceDiameterUnits() const
{
    return m_doc ? m_doc->diameterUnit : Unit::Meter;
}

std::shared_ptr<SRSCoordSys> LandXMLParser::getCoordinateSystem() const
{
    if (!m_doc) {
        return nullptr;
    }
    // Listed in order of preference. When Create gives no system for one candidate the next is
    // tried, so a WKT text it cannot use still leaves the EPSG code.
    const std::wstring candidates[] = {m_doc->ogcWktCode,
                                       m_doc->epsgCode.empty() ? std::wstring() : L"EPSG:" + m_doc->epsgCode,
                                       m_doc->csName};
    for (const auto& c : candidates) {
        if (!c.empty()) {
            if (auto cs = SRSCoordSys::Create(c)) {
                return cs;
            }
        }
    }
    return nullptr;
}

void LandXMLParser::computeBBox()
{
    m_extent = ymr::BBox3d();
    if (!m_doc) {
        return;
    }
    Extent e;
    for (const auto& cg : m_doc->cgPoints) {
        e.add(cg.point);
    }
    for (const auto& s : m_doc->surfaces) {
        for (const auto& p : s->points) {
            e.add(p[0], p[1], p[2]);
        }
    }
    for (const auto& a : m_doc->alignments) {
        e.add(a->coordGeom.get());
    }
    e.add(m_doc->parcels);
    for (const auto& s : m_doc->structs) {
        e.add(s->center.x, s->center.y, s->center.z);
        // Rim and sump widen only the height range, since the plan position is the centre's each
        // time.
        for (double z : {s->elevRim, s->elevSump}) {
            e.add(s->center.x, s->center.y, z);
        }
    }
    if (e.plan.isEmpty()) {
        return;
    }
    // Without any height the box gets z 0, as the infinite start values must not enter it.
    const bool heights = e.minZ <= e.maxZ;
    m_extent.add(Point3{{e.plan.min[0], e.plan.min[1], heights ? e.minZ : 0.0}});
    m_extent.add(Point3{{e.plan.max[0], e.plan.max[1], heights ? e.maxZ : 0.0}});
}

std::vector<std::wstring> LandXMLParser::getTerrainSurfaceNames(int filter) const
{
    return m_doc ? namesOf(m_doc->surfaces, filter) : std::vector<std::wstring>();
}

std::vector<std::wstring> LandXMLParser::getRoadwayNames(int filter) const
{
    return m_doc ? namesOf(m_doc->roadways, filter) : std::vector<std::wstring>();
}

std::vector<std::wstring> LandXMLParser::getParcelNames(int filter) const
{
    return m_doc ? namesOf(m_doc->parcels, filter) : std::vector<std::wstring>();
}

std::vector<std::wstring> LandXMLParser::getPipeNames(int filter) const
{
    return m_doc ? namesOf(m_doc->pipes, filter) : std::vector<std::wstring>();
}

std::vector<std::wstring> LandXMLParser::getStructNames(int filter) const
{
    return m_doc ? namesOf(m_doc->structs, filter) : std::vector<std::wstring>();
}

std::vector<std::wstring> LandXMLParser::getAlignmentNames(int filter) const
{
    return m_doc ? namesOf(m_doc->alignments, filter) : std::vector<std::wstring>();
}

std::vector<std::wstring> LandXMLParser::getAlignmentNames(const std::wstring& roadway) const
{
    const auto it = m_roadways->find(roadway);
    if (it == m_roadways->end() || !it->second->alignmentRefs) {
        return {};
    }
    return *it->second->alignmentRefs;
}

void LandXMLParser::derivePipesFromStructs()
{
    m_structInfos.clear();
    if (!m_doc) {
        return;
    }
    // Factor from the diameter unit to the linear unit: for millimetres and metres it is 0.001 / 1
    // = 0.001.
    const double diameterToLinear = UnitConverter::UnitToMeters(m_doc->diameterUnit, 1.0) /
                                    UnitConverter::UnitToMeters(m_doc->linearUnit, 1.0);
    for (const auto& [name, s] : *m_structs) {
        // Looking the entry up creates it, so a structure without a usable centre still has its
        // empty entry before the loop moves on.
        auto& pipes = m_structInfos[name];
        if (!s->center.valid()) {
            continue;
        }
        const double wall = wallOffset(*s, diameterToLinear);
        const double bottom = bottomOf(*s);
        for (const LX::Invert& invert : s->inverts) {
            if (!invert.refPipe.empty()) {
                const double z = std::isnan(invert.elev) ? bottom : invert.elev;
                pipes[invert.refPipe] = PipePoint{Point3{{s->center.x, s->center.y, z}}, wall};
            }
        }
    }
    // Pipes that name a structure without an invert for them meet it at its bottom.
    for (const auto& [name, p] : *m_pipes) {
        for (const std::wstring* ref : {&p->refStart, &p->refEnd}) {
            // An empty reference finds nothing, because the map holds no empty names.
            const auto s = m_structs->find(*ref);
            if (s == m_structs->end() || !s->second->center.valid()) {
                continue;
            }
            const LX::Struct& st = *s->second;
            // emplace keeps a point already set from an invert, so the invert's height goes before
            // the structure's bottom. The loop over the inverts must therefore run first.
            m_structInfos[*ref].emplace(name, PipePoint{Point3{{st.center.x, st.center.y, bottomOf(st)}},
                                                        wallOffset(st, diameterToLinear)});
        }
    }
}

} // namespace kvo
