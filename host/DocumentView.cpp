/*
 * Turns a city model into a scene of meshes and sets a camera looking at it. The generator runs up
 * to twice: first over the terrain classes, to get a ground that gives heights to flat footprints,
 * then over the features or over all classes, with SceneCollector adding meshes to the scene. The
 * scene is set on the graphics context before the camera is placed, because the geographic camera
 * asks the context for the ground height. Last, the timeline is tied to the camera and the
 * document takes the view.
 */
#include "host/DocumentView.h"

#include "host/LogSources.h"

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/CityFeature.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_SmartCity/ElevationTest.h"
#include "YMR_SmartCity/SmartCityGenerator.h"
#include "YMR_Visualization/LocalFrame.h"
#include "YMR_Visualization/RGXGraphicsContext.h"
#include "core_api/Data/CoreCityModel.h"

#include <QSettings>

#include <cmath>
#include <memory>
#include <optional>

namespace ymr::host {

namespace {

std::array<uint8_t, 4> colorOf(kvo::ClassType type)
{
    switch (type) {
    case kvo::ClassType::Building:
        return {{225, 215, 200, 255}};
    case kvo::ClassType::Water:
        return {{70, 120, 200, 255}};
    case kvo::ClassType::Tree:
        return {{60, 140, 60, 255}};
    case kvo::ClassType::Road:
    case kvo::ClassType::Rail:
        return {{90, 90, 95, 255}};
    default:
        return {{180, 180, 170, 255}};
    }
}

// Keeps every generated shape and the ground as meshes of the scene.
class SceneCollector : public kvo::IModelProcessor
{
public:
    // Only a reference is kept: the scene must outlive the collector.
    explicit SceneCollector(kvo::RGXScene& scene) : m_scene(scene) {}

    bool processFeature(const kvo::GeneratedFeature& feature) override
    {
        for (const kvo::GeneratedFeature::Mesh& mesh : feature.meshes) {
            kvo::RGXScene::Mesh out;
            out.color = colorOf(feature.classType);
            // The indices are taken over unchanged, so the positions below must keep their order
            // and number.
            out.indices = mesh.indices;
            out.positions.reserve(mesh.positions.size());
            for (const auto& p : mesh.positions) {
                out.positions.push_back({{p[0], p[1], p[2]}});
            }
            m_scene.meshes.push_back(std::move(out));
        }
        return true;
    }

    bool processTerrain(const kvo::TinSurfacePtr& ground) override
    {
        kvo::RGXScene::Mesh out;
        out.ground = true;
        out.color = {{150, 170, 120, 255}};
        kvo::TinSurface::Point3 a, b, c;
        // A null ground makes the loop run zero times; a ground mesh without triangles is still
        // added.
        for (int64_t i = 0; ground && i < ground->TriangleCount(); ++i) {
            if (!ground->GetTriangle(i, a, b, c)) {
                continue;
            }
            for (const auto* p : {&a, &b, &c}) {
                // The index is taken before the point is added, so it names that point. Corners
                // are not shared: two triangles give six points with indices 0 to 5, and a skipped
                // triangle leaves no gap.
                out.indices.push_back(static_cast<uint32_t>(out.positions.size()));
                out.positions.push_back({{(*p)[0], (*p)[1], (*p)[2]}});
            }
        }
        m_scene.meshes.push_back(std::move(out));
        return true;
    }

private:
    kvo::RGXScene& m_scene;
};

// Keeps only the ground of a pass, as the height under features whose geometry is 2-D.
class GroundCollector : public kvo::IModelProcessor, public kvo::IElevationTest
{
public:
    bool processFeature(const kvo::GeneratedFeature&) override { return true; }
    bool processTerrain(const kvo::TinSurfacePtr& ground) override
    {
        m_ground = ground;
        return true;
    }
    // Needs a ground: check empty() first, as AttachDocumentView does before it makes this object
    // the generator's elevation test.
    bool getElevation(double x, double y, double& z) const override { return m_ground->HeightAt(x, y, z); }
    bool empty() const { return !m_ground; }
    const kvo::TinSurfacePtr& ground() const { return m_ground; }

private:
    kvo::TinSurfacePtr m_ground;
};

// Whether a pass over the classes could give another ground than their terrain alone: the
// generator cuts roads and rails into the ground and levels it under raised coverages. A class
// that cannot be counted is taken to hold such rows.
bool editsGround(kvo::Database& db, const std::vector<int16_t>& classIds)
{
    for (const int16_t id : classIds) {
        const kvo::ClassType type = db.GetClassType(id);
        // The type is tested first, so only road, rail and coverage classes cost a query. One
        // class with rows settles the answer.
        if ((type == kvo::ClassType::Road || type == kvo::ClassType::Rail ||
             type == kvo::ClassType::Coverage) &&
            kvo::CityFeature(&db, id).queryCount() != 0) {
            return true;
        }
    }
    return false;
}

// The same view of a geographic model, measured in metres on the ground: the box's sides in a
// local east-north-up frame, the target on the scene's ground at the box's centre.
bool lookAtGeographicBox(kvo::RGXGraphicsContext& context, const ymr::BBox2d& box,
                         const kvo::SRSCoordSysPtr& system)
{
    const double cx = (box.min[0] + box.max[0]) * 0.5, cy = (box.min[1] + box.max[1]) * 0.5;
    const std::optional<kvo::LocalFrame> frame = kvo::LocalFrame::Around(system, {{cx, cy, 0.0}});
    if (!frame) {
        return false;
    }
    kvo::LocalFrame::Vec3 sw{{box.min[0], box.min[1], 0.0}}, ne{{box.max[0], box.max[1], 0.0}};
    // Turns both corners into metres east and north of the box's centre, in place. If either
    // fails, the caller falls back to lookAtBox.
    if (!frame->FromModel(sw) || !frame->FromModel(ne)) {
        return false;
    }
    // The box's diagonal, at least 10 m so that a single point still gets a distance: corners 300
    // m and 400 m apart give 500.
    const double radius = std::max(10.0, std::hypot(ne[0] - sw[0], ne[1] - sw[1]));
    // The target starts at the frame's origin in geocentric coordinates, is put on the ground by
    // the context, and is read back in the frame to get the ground's height there.
    kvo::LocalFrame::Vec3 target = frame->ToGeocentric({{0.0, 0.0, 0.0}});
    context.FindElevationECEF(target.data());
    const double ground = frame->FromGeocentric(target)[2];
    // As far south as it is above the ground, which gives the 45 degrees: with radius 500 the eye
    // is 500 m south and 500 m up.
    const kvo::LocalFrame::Vec3 eye = frame->ToGeocentric({{0.0, -radius, ground + radius}});
    const kvo::LocalFrame::Vec3 above = frame->ToGeocentric({{0.0, -radius, ground + radius + 1.0}});
    // Geocentric axes do not follow the local vertical, so up is the difference between the eye
    // and a point 1 m above it.
    const double up[3] = {above[0] - eye[0], above[1] - eye[1], above[2] - eye[2]};
    context.camera().setViewPoint(eye.data(), target.data(), up);
    return true;
}

// From the south, 45 degrees down, far enough to see the whole box.
void lookAtBox(kvo::RGXCamera& camera, const ymr::BBox2d& box, const kvo::SRSCoordSysPtr& system)
{
    const double cx = (box.min[0] + box.max[0]) * 0.5, cy = (box.min[1] + box.max[1]) * 0.5;
    const double radius = std::max(10.0, std::hypot(box.max[0] - box.min[0], box.max[1] - box.min[1]));
    // In the model's own units: a box from (0, 0) to (300, 400) has radius 500, so the eye is at
    // (150, -300, 500) and the target at (150, 200, 0).
    double eye[3] = {cx, cy - radius, radius};
    double target[3] = {cx, cy, 0.0};
    double upPoint[3] = {cx, cy - radius, radius + 1.0};
    // All three points must go through the same transform, or eye, target and up would no longer
    // fit together. Without a transform, up is simply (0, 0, 1).
    if (const kvo::ITransformPtr toGlobe = kvo::GlobeTransforms::CreateTransformToGeocentric(system)) {
        toGlobe->Transform(eye);
        toGlobe->Transform(target);
        toGlobe->Transform(upPoint);
    }
    const double up[3] = {upPoint[0] - eye[0], upPoint[1] - eye[1], upPoint[2] - eye[2]};
    camera.setViewPoint(eye, target, up);
}

} // namespace

void AttachDocumentView(kvo::KvoDocument& document, const kvo::api::CoreCityModel& model,
                        const QSettings& settings)
{
    auto view = std::make_unique<kvo::KvoView>();
    auto scene = std::make_shared<kvo::RGXScene>();
    kvo::Database* db = model.Db();
    scene->coordSys = db ? db->GetCoordinateSystem() : nullptr;
    const ymr::BBox2d box = model.getExtent(true);
    // Without a database or with an empty extent the scene stays empty and the camera is left as
    // it was made, but the document still gets its view.
    if (db && !box.isEmpty()) {
        kvo::SmartCityGenerator::Settings generator(db->FilesPath(), model.getResourceDataFolder());
        generator.db = db;
        generator.transform.initForFlatWorld(scene->coordSys, scene->coordSys);
        std::vector<int16_t> classIds, terrainIds, featureIds;
        for (int i = 0; i < db->Schema().Count(); ++i) {
            // Class ids are the positions in the schema. classIds gets each one; the other two
            // lists split them into terrain and the rest.
            const auto id = static_cast<int16_t>(i);
            classIds.push_back(id);
            (db->GetClassType(id) == kvo::ClassType::TerrainSurface ? terrainIds : featureIds).push_back(id);
        }
        // The terrain first, so that footprints without heights stand on it instead of at height 0.
        auto ground = std::make_shared<GroundCollector>();
        // If this pass fails or finds no ground, elevationTest stays unset. groundKept is then
        // false, and the second pass covers the terrain classes too.
        if (!terrainIds.empty() &&
            kvo::SmartCityGenerator::Generate(*ground, generator, box, L"", terrainIds) && !ground->empty()) {
            generator.elevationTest = ground;
        }
        // That ground is the scene's too unless the features change it, so that the terrain is read
        // and triangulated once.
        const bool groundKept = generator.elevationTest && !editsGround(*db, featureIds);
        SceneCollector collector(*scene);
        if (!kvo::SmartCityGenerator::Generate(collector, generator, box, L"",
                                               groundKept ? featureIds : classIds)) {
            // A failed pass does not stop the view: the meshes collected so far stay in the scene.
            KVO_LOG_WARN(logsrc::HostDocuments,
                         "The 3D view shows only part of the model: generating it failed.");
        }
        if (groundKept) {
            collector.processTerrain(ground->ground());
        }
    }
    kvo::RGXGraphicsContext& context = *view->graphicsContext();
    context.setScene(scene);
    // The geographic camera is tried only for a geographic system; any other system, or its
    // failure, leads to lookAtBox.
    if (db && !box.isEmpty() &&
        !(scene->coordSys && scene->coordSys->IsGeographic() &&
          lookAtGeographicBox(context, box, scene->coordSys))) {
        lookAtBox(context.camera(), box, scene->coordSys);
    }
    view->setSkyPath(settings.value(QStringLiteral("SkyTexture")).toString().toStdWString());

    // The pointer stays good when the view is handed over below, since only the unique_ptr moves,
    // not the view. It is valid only while that view lives.
    kvo::RGXCamera* camera = &view->graphicsContext()->camera();
    document.GetTimeline()->setViewAdapter([camera](kvo::TimelineRenderer::ViewPoint& v) {
        camera->getEyePosition(v.eye.data());
        camera->getLookAt(v.lookAt.data());
        camera->getUp(v.up.data());
        return true;
    });
    document.SetView(std::move(view));
}

} // namespace ymr::host
