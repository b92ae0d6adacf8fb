/*
 * Reads rows of a model database that fall in a box, turns them into generated features with
 * simple meshes and hands them to a model processor, then makes the ground of the same area. Both
 * Generate functions work through one Pass object: features go to the processor as soon as they
 * are read, while ground triangles, images, road and rail edges and level pads are collected.
 * Pass::finish has to come last, because the ground is shaped by what all the classes left behind;
 * the order in which classes are listed therefore does not decide whether a road or pad reaches
 * the ground.
 */
#include "YMR_SmartCity/SmartCityGenerator.h"

#include "YMR_Core/File.h"
#include "YMR_Core/LocalAffine.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Building.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_SmartCity/FeatureIndex.h"
#include "YMR_SmartCity/GroundTexture.h"
#include "YMR_SmartCity/LogSources.h"
#include "YMR_SmartCity/MeshBuilder.h"
#include "YMR_SmartCity/TerrainTriangles.h"

#include "FdoBridge/DatabaseDef.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace kvo {

namespace {

// Boxes that only touch do meet: one ending at x = 10 and one starting at x = 10 count as
// overlapping. An empty box meets nothing.
bool meets(const ymr::BBox2d& a, const ymr::BBox2d& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.min[0] <= b.max[0] && b.min[0] <= a.max[0] &&
           a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

// A coverage that levels the ground under it: finish() sets the ground inside the outline to the
// height, which already includes the elevation offset.
struct Pad
{
    GeometryBufferPtr outline;
    double height = 0;
};

// The state of one run. It holds the processor and the settings by reference, so both have to
// outlive it, and it is meant for a single finish() after the last row.
class Pass
{
public:
    Pass(IModelProcessor& processor, const SmartCityGenerator::Settings& settings, const ymr::BBox2d& box)
        : m_processor(processor), m_s(settings), m_box(box)
    {
    }

    // One row of a feature class; false when the processor failed.
    bool feature(const CityFeature& row, const std::wstring& className, ClassType type)
    {
        GeometryBufferPtr g = row.getGeometry();
        // A row without geometry, like one outside the area further down, is skipped as a success;
        // false is kept for a processor that failed.
        if (!g || g->parts().empty()) {
            return true;
        }
        // The copy is what gets transformed and draped. The row's own geometry stays in the
        // database's system, where model() needs it.
        auto geometry = std::make_shared<GeometryBuffer>(*g);
        // The transform has to come first, because the box and the export region are compared with
        // target coordinates.
        if (!m_s.transform.toTarget(*geometry) || !inside(*geometry)) {
            return true;
        }
        // Geometries that bring their own heights are left alone. Buildings are laid level so that
        // a footprint on a slope gets one base height.
        if (!geometry->is3d() && m_s.elevationTest) {
            drape(*geometry, type == ClassType::Building);
        }
        const fdo::TableDef* def = row.tableDef();
        auto has = [def](const wchar_t* column) { return def->IndexOf(column) >= 0; };
        const double offset = has(CityFeature::_ElevationOffset()) ? row.getElevationOffset() : 0.0;

        GeneratedFeature f;
        f.classId = row.classId();
        f.featureId = row.getID();
        f.classType = type;
        f.className = className;
        // Points at the row being read, which moves on with the next readNext(), so a processor
        // has to take what it needs before processFeature returns.
        f.row = &row;
        f.geometry = geometry;
        const bool polygon = geometry->isPolygonal();
        // A column that is absent, null or not finite counts as 0, which the size rules below
        // treat as not given.
        const auto number = [&](const wchar_t* column) {
            const double v = has(column) && !row.isNull(column) ? row.getDouble(column) : 0.0;
            return std::isfinite(v) ? v : 0.0;
        };
        if (type == ClassType::Pipe && !polygon) {
            // Sizes as the pipe imports store them: SizeX up (or the diameter), SizeY across.
            const int kind = has(L"PipeType") && !row.isNull(L"PipeType") ? row.getInt(L"PipeType") : 1;
            double up = number(L"SizeX"), across = number(L"SizeY");
            // Each size stands in for a missing other one: 0.3 and 0 give 0.3 both ways, 0 and 0.4
            // give 0.4 both ways. With neither given the tube makes no mesh, yet the feature still
            // goes to the processor.
            up = up > 0 ? up : across;
            across = across > 0 ? across : up;
            MeshBuilder::tube(*geometry, across, up, kind == 5 || kind == 6 ? 4 : 16, offset, f.meshes);
        } else if ((type == ClassType::Structure || type == ClassType::PipeConnector) && !polygon &&
                   geometry->type() != GeometryBuffer::Type::LineString &&
                   geometry->type() != GeometryBuffer::Type::MultiLineString) {
            // Polygons and lines are ruled out by the condition, so this is for structures placed
            // by points; the others fall through to the area or ribbon cases. A ConnectorType of 1
            // gives a 16-cornered body, anything else a rectangular one.
            const int kind =
                has(L"ConnectorType") && !row.isNull(L"ConnectorType") ? row.getInt(L"ConnectorType") : 0;
            double length = number(L"SizeX"), width = number(L"SizeY");
            length = length > 0 ? length : width;
            width = width > 0 ? width : length;
            MeshBuilder::column(*geometry, length, width, number(L"Height"), number(L"Orientation"),
                                kind == 1 ? 16 : 4, offset, f.meshes);
        } else if (type == ClassType::Building && polygon) {
            // Without the column the height is 0, and extrude then makes the flat roof alone.
            const double height = has(Building::_RoofHeight()) ? row.getDouble(Building::_RoofHeight()) : 0.0;
            MeshBuilder::extrude(*geometry, offset, height, f.meshes);
        } else if (polygon) {
            // Takes the polygons of every class other than buildings, pipes and structures
            // included.
            MeshBuilder::area(*geometry, offset, f.meshes);
        } else if (has(L"Width")) {
            const double width = row.getDouble(L"Width");
            MeshBuilder::ribbon(*geometry, width, offset, f.meshes);
            // Of the classes with a width only roads and railways shape the ground; finish() adds
            // these edges as breaklines.
            if (type == ClassType::Road || type == ClassType::Rail) {
                m_corridors.push_back(MeshBuilder::ribbonEdges(*geometry, width));
            }
        }
        // A pad needs a height from somewhere. A flat coverage without offset would press the
        // ground down to 0, so it makes none; one draped above is 3D by now and qualifies.
        if (type == ClassType::Coverage && polygon && !m_s.sketch2D && (geometry->is3d() || offset != 0)) {
            double sum = 0;
            size_t n = 0;
            // The mean over the first part alone, holes and further parts left out: points at 10,
            // 10, 12 and 12 with an offset of 0.5 give a pad at 11.5.
            for (const auto& p : geometry->parts().front()) {
                sum += p.z;
                ++n;
            }
            m_pads.push_back({geometry, (n ? sum / n : 0.0) + offset});
        }
        // Gets the untransformed geometry g, not the copy, because the placement is stored in the
        // database's system.
        model(row, *g, f);
        if (!m_processor.processFeature(f)) {
            return false;
        }
        ++m_features;
        return true;
    }

    // One terrain row: its triangles that meet the box (a row that cannot be read logs why).
    void terrain(const TerrainSurface& row)
    {
        TerrainTriangles::Collect(row, m_s.transform, m_box, m_ground);
    }

    // Triangles that meet the box, from an index.
    void terrain(const std::vector<FeatureIndex::Triangle>& triangles)
    {
        for (const FeatureIndex::Triangle& c : triangles) {
            // m_ground is a flat list in which every three points in a row are one triangle, so
            // corners have to be added in threes.
            m_ground.insert(m_ground.end(), {c[0], c[1], c[2]});
        }
    }

    // The images of a terrain-texture class, draped on the ground; false when the class cannot
    // be read. All of them: finish() keeps those under the ground, which reaches past the box.
    bool textures(int16_t classId)
    {
        return GroundTexture::ReadRows(*m_s.db, classId, m_s.transform, m_textures);
    }

    // The same, read once by the index.
    void textures(const std::vector<GroundTexture::Row>& rows)
    {
        m_textures.insert(m_textures.end(), rows.begin(), rows.end());
    }

    // The ground of the pass, handed to the processor.
    bool finish()
    {
        // With no triangles there is no ground to shape or drape: the collected edges, pads and
        // images are dropped and the processor gets no terrain call.
        if (m_ground.empty()) {
            return true;
        }
        // The pass's ground is scratch: kept in memory, it costs no file and no wait for the disk.
        TinSurfacePtr ground = TinSurface::CreateFromTriangles(m_ground, std::wstring());
        if (!ground) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator, "Could not make the ground surface of the pass");
            return false;
        }
        for (const GeometryBuffer& edges : m_corridors) {
            ground->AddBreakline(edges);
        }
        for (const Pad& pad : m_pads) {
            GeometryBuffer ring;
            ring.setType(GeometryBuffer::Type::MultiLineString, true);
            int group = 0;
            // Each part is copied on purpose. The outline is the same object the processor
            // received as the feature's geometry, so its heights must not be overwritten.
            for (auto part : pad.outline->parts()) {
                for (auto& p : part) {
                    p.z = pad.height;
                }
                // A group of its own for each ring keeps outer rings and holes as separate lines.
                ring.addPart(std::move(part), group++);
            }
            // The outline goes in at the pad's height before the inside is set to it, so that the
            // ground has edges where the level part ends. Where pads overlap, the one read later
            // is applied last.
            ground->AddBreakline(ring);
            ground->SetHeightInside(*pad.outline, pad.height);
        }
        // The images under the pass's ground: its triangles reach past the box, so they are
        // chosen by the ground's own extent.
        ymr::BBox2d extent;
        for (const TinSurface::Point3& p : m_ground) {
            extent.add(ymr::Vec<2, double>{{p[0], p[1]}});
        }
        std::vector<GroundTexture> draped;
        GroundTexture::Place(m_textures, m_s.transform, extent, draped);
        return draped.empty() ? m_processor.processTerrain(ground)
                              : m_processor.processTexturedTerrain(ground, draped);
    }

    int64_t features() const { return m_features; }

private:
    // Lays a 2D geometry on the ground of the elevation test; level: all points at the lowest
    // ground under them. Points where the test knows no ground keep their height.
    void drape(GeometryBuffer& g, bool level) const
    {
        GeometryBuffer out;
        out.setType(g.type(), true);
        double lowest = std::numeric_limits<double>::infinity();
        // Works on copies of the parts and rebuilds the geometry, because the result has to be of
        // a 3D type while the one passed in is 2D.
        std::vector<std::vector<GeometryBuffer::Point>> parts = g.parts();
        for (auto& part : parts) {
            for (auto& p : part) {
                double z = 0;
                if (m_s.elevationTest->getElevation(p.x, p.y, z) && std::isfinite(z)) {
                    p.z = z;
                    lowest = std::min(lowest, z);
                }
            }
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            // The lowest height is known only after all parts were sampled, hence the second loop.
            // One hit is enough: ground at 12.0, 11.4 and unknown puts all three points at 11.4.
            // With no hit at all the points stay as they were.
            if (level && std::isfinite(lowest)) {
                for (auto& p : parts[i]) {
                    p.z = lowest;
                }
            }
            // Carrying the group numbers over keeps the parts of one polygon together; a geometry
            // without groups gets 0 throughout.
            out.addPart(std::move(parts[i]), g.partGroups().empty() ? 0 : g.partGroups()[i]);
        }
        g = std::move(out);
    }

    bool inside(const GeometryBuffer& g) const
    {
        // The box is the cheap test and settles most of the work before points are checked one by
        // one against the region.
        const ymr::BBox2d gbox = g.GetBBox2d();
        if (!meets(gbox, m_box)) {
            return false;
        }
        const GeometryBuffer* region = m_s.exportRegion.get();
        // No region, or one without parts, means the box alone decides.
        if (!region || region->parts().empty()) {
            return true;
        }
        for (const auto& part : g.parts()) {
            for (const auto& p : part) {
                if (region->PointInPolygon(p.x, p.y)) {
                    return true;
                }
            }
        }
        // The region may lie wholly inside the feature.
        for (const auto& part : region->parts()) {
            for (const auto& p : part) {
                if (g.PointInPolygon(p.x, p.y)) {
                    return true;
                }
            }
        }
        return false;
    }

    // The feature's own model, placed in the target system; dbGeometry is the feature's geometry
    // in the model database's system (where the placement is taken).
    void model(const CityFeature& row, const GeometryBuffer& dbGeometry, GeneratedFeature& f) const
    {
        const fdo::TableDef* def = row.tableDef();
        if (def->IndexOf(CityFeature::_ModelUri()) < 0) {
            return;
        }
        std::wstring uri = row.getModelUri();
        if (File::ExtensionName(uri) != L"sff") {
            return;
        }
        // Only an explicit 0 hides the model; a missing column or a null counts as visible.
        if (def->IndexOf(CityFeature::_ModelVisible()) >= 0 && !row.isNull(CityFeature::_ModelVisible()) &&
            row.getInt(CityFeature::_ModelVisible()) == 0) {
            return;
        }
        // The extension test above has ruled out an empty uri, so there is a first character to
        // look at.
        if (uri[0] == L'/') {
            uri = uri.substr(1);
        }
        const std::wstring path = m_s.db->ResolveInternalResourcePath(uri);
        // A missing file costs the feature its model only; it still goes to the processor with its
        // meshes.
        if (path.empty() || !File::IsFile(path)) {
            KVO_LOG_WARN(logsrc::SmartCityGenerator,
                         L"Model of feature " + std::to_wstring(f.featureId) + L" is missing: " + uri);
            return;
        }
        f.modelFile = path;
        if (def->IndexOf(CityFeature::_ModelTransform()) >= 0) {
            row.getMat4d(CityFeature::_ModelTransform(), f.modelTransform);
        }
        // Without a change of system the model's own placement is already the final one.
        if (!m_s.transform.db2tiling) {
            return;
        }
        // Into the target system as the feature's geometry goes: the change of system, taken
        // as the affine map that matches it where the feature lies (exact for a change of unit,
        // the tangent map of a change of projection), after the model's own placement.
        const ymr::BBox2d box = dbGeometry.GetBBox2d();
        // The map is matched at the middle of the feature, with half its longer side as the step:
        // a box from (100, 50) to (120, 60) gives the point (110, 55) and a step of 10. The height
        // is that of the placement, and an empty box leaves the placement's own position.
        double at[3] = {f.modelTransform(0, 3), f.modelTransform(1, 3), f.modelTransform(2, 3)};
        double step = 0;
        if (!box.isEmpty()) {
            at[0] = (box.min[0] + box.max[0]) / 2;
            at[1] = (box.min[1] + box.max[1]) / 2;
            step = std::max(box.max[0] - box.min[0], box.max[1] - box.min[1]) / 2;
        }
        if (!(step > 0)) {
            // A point feature has a box without size. The step then follows the coordinates, which
            // keeps it well above the rounding of doubles of that size: at (500000, 4000000) it is
            // 4, near the origin 0.000001.
            step = 1e-6 * std::max({1.0, std::fabs(at[0]), std::fabs(at[1])});
        }
        ymr::Mat4d change;
        const PointMap toTarget = [this](double& x, double& y, double& z) {
            return m_s.transform.toTarget(x, y, z);
        };
        if (!LocalAffine(toTarget, at, step, change)) {
            KVO_LOG_WARN(logsrc::SmartCityGenerator,
                         L"Model of feature " + std::to_wstring(f.featureId) +
                             L" does not transform into the target system; left out.");
            // Clearing the file name is what leaves the model out; the feature itself is kept.
            f.modelFile.clear();
            return;
        }
        // The translation is in the last column, so the right-hand factor acts first. A change
        // that doubles lengths moves a placement at 10 to 20; in the other order it would stay at
        // 10.
        f.modelTransform = change * f.modelTransform;
    }

    IModelProcessor& m_processor;
    const SmartCityGenerator::Settings& m_s;
    ymr::BBox2d m_box;
    std::vector<TinSurface::Point3> m_ground;
    std::vector<GroundTexture::Row> m_textures;
    std::vector<GeometryBuffer> m_corridors;
    std::vector<Pad> m_pads;
    int64_t m_features = 0;
};

// A text shorter than the prefix does not match, and an empty prefix matches everything.
bool hasPrefix(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

SmartCityGenerator::Settings::Settings(const std::wstring& filesFolder, const std::wstring& resourceFolder)
    : folders(filesFolder, resourceFolder)
{
}

// The id prefix filters feature rows only; terrain and images are taken whatever it is. Any
// failure returns false at once, so the features sent before it stay with the processor but no
// ground follows.
bool SmartCityGenerator::Generate(IModelProcessor& processor, const Settings& settings,
                                  const ymr::BBox2d& box, const std::wstring& externalIdPrefix,
                                  const std::vector<int16_t>& classIds)
{
    if (!settings.db) {
        KVO_LOG_ERROR(logsrc::SmartCityGenerator, "The generator has no model database");
        return false;
    }
    Pass pass(processor, settings, box);
    std::set<int16_t> done;
    for (int16_t id : classIds) {
        // A class listed twice would send its features twice and double its ground triangles.
        if (!done.insert(id).second) {
            continue;
        }
        const ClassType type = settings.db->GetClassType(id);
        if (type == ClassType::TerrainTexture) {
            if (settings.index && settings.index->covers(id)) {
                pass.textures(settings.index->textures(id));
            } else if (!pass.textures(id)) {
                return false;
            }
            continue;
        }
        // Types numbered 100 or below make nothing; the other Generate has the same limit, so
        // change both together.
        if (static_cast<int>(type) <= 100) {
            continue;
        }
        const bool indexed = settings.index && settings.index->covers(id);
        if (indexed && type == ClassType::TerrainSurface) {
            // The index has already picked the triangles by the box; rows read from the database
            // are picked in Pass::terrain instead.
            pass.terrain(settings.index->triangles(id, box));
            continue;
        }
        if (type == ClassType::TerrainSurface) {
            TerrainSurface row(settings.db, id);
            if (!row.isValid() || !row.querySequential()) {
                KVO_LOG_ERROR(logsrc::SmartCityGenerator,
                              L"Cannot read terrain class " + std::to_wstring(id));
                return false;
            }
            while (row.readNext()) {
                pass.terrain(row);
            }
            continue;
        }
        CityFeature row(settings.db, id);
        // Only the rows the index finds, in the order of a full read (by id).
        fdo::Expression only;
        // An invalid row is let through to the check below, which logs it; its table definition
        // must not be used here.
        if (indexed && row.isValid()) {
            std::vector<int64_t> ids = settings.index->features(id, box);
            // This has to end the class here: without a filter the query below would read every
            // row.
            if (ids.empty()) {
                continue;
            }
            const fdo::TableDef& def = *row.tableDef();
            fdo::ExprBuilder(only, &def).Identifier(def[def.ID()].Name()).InIds(std::move(ids));
        }
        // The expression has no operations when the class is not in the index, and the query then
        // reads the whole class.
        if (!row.isValid() || !row.querySequential(only.NumOps() ? &only : nullptr)) {
            KVO_LOG_ERROR(logsrc::SmartCityGenerator, L"Cannot read feature class " + std::to_wstring(id));
            return false;
        }
        const std::wstring name = row.tableDef()->Name();
        while (row.readNext()) {
            if (!externalIdPrefix.empty() && !hasPrefix(row.getExternalID(), externalIdPrefix)) {
                continue;
            }
            if (!pass.feature(row, name, type)) {
                // The read is left half way, so the query is closed before returning.
                row.endQuery();
                return false;
            }
        }
    }
    return pass.finish();
}

// Makes just the listed rows, read one at a time by id and without the index. The box and the
// export region still apply, and image classes are passed over. Rows that cannot be read are
// skipped, so only a missing database, a processor that fails or a ground that cannot be made
// gives false.
bool SmartCityGenerator::Generate(IModelProcessor& processor, const Settings& settings,
                                  const ymr::BBox2d& box,
                                  const std::vector<std::pair<int16_t, int64_t>>& features)
{
    if (!settings.db) {
        KVO_LOG_ERROR(logsrc::SmartCityGenerator, "The generator has no model database");
        return false;
    }
    Pass pass(processor, settings, box);
    std::set<std::pair<int16_t, int64_t>> done;
    for (const auto& [classId, featureId] : features) {
        // The pair is the key, because a feature id is looked up within its class: (3, 7) and (4,
        // 7) are different rows.
        if (!done.insert({classId, featureId}).second) {
            continue;
        }
        const ClassType type = settings.db->GetClassType(classId);
        if (static_cast<int>(type) <= 100 || type == ClassType::TerrainTexture) {
            continue;
        }
        if (type == ClassType::TerrainSurface) {
            TerrainSurface row(settings.db, classId);
            if (row.isValid() && row.queryAndRead(featureId)) {
                pass.terrain(row);
            }
            continue;
        }
        CityFeature row(settings.db, classId);
        if (!row.isValid() || !row.queryAndRead(featureId)) {
            continue;
        }
        if (!pass.feature(row, row.tableDef()->Name(), type)) {
            return false;
        }
    }
    return pass.finish();
}

} // namespace kvo
