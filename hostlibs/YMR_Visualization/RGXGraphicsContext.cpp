/*
 * Holds the content of a view, answers height queries on it and records requests for options,
 * layers and colours. setScene prepares a metric copy of a geographic scene and stores scene,
 * drawn scene and frame under one lock, so a reader holding the same mutex gets a matching set.
 * FindElevationECEF searches the scene as given, where the third coordinate is the height, and not
 * the metric copy.
 */
#include "YMR_Visualization/RGXGraphicsContext.h"

#include "YMR_Core/GlobeTransforms.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvo {

namespace {

// Height of the triangle (a, b, c) at (x, y) when the point lies inside its plan.
bool heightInTriangle(const std::array<double, 3>& a, const std::array<double, 3>& b,
                      const std::array<double, 3>& c, double x, double y, double& z)
{
    // Twice the signed plan area. Near zero the triangle is vertical or collapsed in plan and has
    // no single height at a point.
    const double det = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    if (std::abs(det) < 1e-12) {
        return false;
    }
    // Barycentric weights of a and b. With a (0,0,0), b (4,0,0), c (0,4,8) and the point (1,1),
    // det is 16, the weights are 0.5, 0.25 and 0.25, and z is 2.
    const double l1 = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / det;
    const double l2 = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / det;
    const double l3 = 1.0 - l1 - l2;
    constexpr double eps = -1e-9; // points on a shared edge belong to both triangles
    if (l1 < eps || l2 < eps || l3 < eps) {
        return false;
    }
    z = l1 * a[2] + l2 * b[2] + l3 * c[2];
    return true;
}

// The scene in a metric frame around the centre of its box; null for a scene that draws as it is.
std::pair<RGXScenePtr, std::optional<LocalFrame>> metricCopy(const RGXScene& scene)
{
    if (!scene.coordSys || !scene.coordSys->IsGeographic()) {
        return {};
    }
    // The box starts inverted so that the first point sets both ends. Without points lo stays
    // above hi, and the test below gives no copy.
    LocalFrame::Vec3 lo{{HUGE_VAL, HUGE_VAL, HUGE_VAL}}, hi{{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    for (const RGXScene::Mesh& mesh : scene.meshes) {
        for (const auto& p : mesh.positions) {
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
        }
    }
    if (!(lo[0] <= hi[0])) {
        return {};
    }
    const std::optional<LocalFrame> frame =
        LocalFrame::Around(scene.coordSys, {{(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, lo[2]}});
    if (!frame) {
        return {};
    }
    auto copy = std::make_shared<RGXScene>(scene);
    for (RGXScene::Mesh& mesh : copy->meshes) {
        for (auto& p : mesh.positions) {
            // One point that does not transform drops the whole copy, since a mix of degrees and
            // metres could not be drawn. setScene then draws the original.
            if (!frame->FromModel(p)) {
                return {};
            }
        }
    }
    return {std::move(copy), frame};
}

} // namespace

RGXGraphicsContext::~RGXGraphicsContext() = default;

void RGXGraphicsContext::setVisOptions(RGXVisOptions& options)
{
    m_options = options;
    ++m_optionWrites;
}

void RGXGraphicsContext::regenerateLayer(int64_t layerId)
{
    m_regenerated.push_back(layerId);
}

void RGXGraphicsContext::applyObjectColors(std::map<ObjectInfo, ymr::Color>& colors)
{
    m_applied.push_back(colors);
}

void RGXGraphicsContext::setScene(RGXScenePtr scene)
{
    // Built before the lock, so readers do not wait while the vertices are converted, and before
    // scene is moved from.
    auto drawn = scene ? metricCopy(*scene) : std::pair<RGXScenePtr, std::optional<LocalFrame>>();
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_scene = std::move(scene);
    // Needs m_scene to be set already, because it is the fallback when there is no copy.
    m_drawScene = drawn.first ? std::move(drawn.first) : m_scene;
    m_drawFrame = drawn.second;
}

RGXScenePtr RGXGraphicsContext::scene() const
{
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    return m_scene;
}

bool RGXGraphicsContext::FindElevationECEF(double xyz[3]) const
{
    const RGXScenePtr content = scene();
    if (!content) {
        return false;
    }
    const ITransformPtr from = GlobeTransforms::CreateTransformFromGeocentric(content->coordSys);
    const ITransformPtr to = GlobeTransforms::CreateTransformToGeocentric(content->coordSys);
    if (!from || !to) {
        return false;
    }
    // Works on a local point, so that xyz stays unchanged if a later step fails.
    double p[3] = {xyz[0], xyz[1], xyz[2]};
    if (!from->Transform(p)) {
        return false;
    }
    bool found = false;
    double top = 0.0;
    for (const RGXScene::Mesh& mesh : content->meshes) {
        if (!mesh.ground) {
            continue;
        }
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
            if (ia >= mesh.positions.size() || ib >= mesh.positions.size() || ic >= mesh.positions.size()) {
                continue;
            }
            double z = 0.0;
            // The highest surface wins where ground overlaps: 12 and 15 give 15. The height of the
            // input point plays no part, so a point below the ground is raised and one above it
            // lowered.
            if (heightInTriangle(mesh.positions[ia], mesh.positions[ib], mesh.positions[ic], p[0], p[1], z) &&
                (!found || z > top)) {
                top = z;
                found = true;
            }
        }
    }
    if (!found) {
        return false;
    }
    p[2] = top;
    if (!to->Transform(p)) {
        return false;
    }
    std::copy(p, p + 3, xyz);
    return true;
}

void RGXGraphicsContext::refresh()
{
    ++m_refreshes;
}

void RGXGraphicsContext::clearRecords()
{
    m_optionWrites = 0;
    m_regenerated.clear();
    m_applied.clear();
}

} // namespace kvo
