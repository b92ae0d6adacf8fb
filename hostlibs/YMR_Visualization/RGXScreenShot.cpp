#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Visualization/RGXGraphicsContext.h"
#include "YMR_Visualization/SoftwareRasterizer.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace kvo {

namespace {

using Vec3 = SoftwareRasterizer::Vec3;

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
}

double length(const Vec3& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Light from the south-west and above, so that walls facing different ways differ.
uint8_t shade(uint8_t channel, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 u = minus(b, a), v = minus(c, a);
    const Vec3 n{{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]}};
    const double len = length(n);
    const double light = len > 0.0 ? std::abs(-0.4 * n[0] - 0.3 * n[1] + 0.866 * n[2]) / len : 1.0;
    return static_cast<uint8_t>(std::lround(channel * (0.55 + 0.45 * light)));
}

} // namespace

QImage RGXGraphicsContext::screenShot(int width, int height, const RGXCamera* camera) const
{
    constexpr int maxSide = 16384;
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        return QImage();
    }
    const RGXCamera& cam = camera ? *camera : m_camera;
    Vec3 eye, lookAt, up;
    cam.getEyePosition(eye.data());
    cam.getLookAt(lookAt.data());
    cam.getUp(up.data());

    RGXScenePtr content;
    std::optional<LocalFrame> frame;
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        content = m_drawScene;
        frame = m_drawFrame;
    }
    // The scene is drawn in the model's own system (or its metric frame): the camera moves there
    // instead of every vertex moving to the globe. The up direction goes over as the difference of
    // two points, or turns with the frame.
    if (frame) {
        eye = frame->FromGeocentric(eye);
        lookAt = frame->FromGeocentric(lookAt);
        up = frame->DirectionFromGeocentric(up);
    } else if (content) {
        const ITransformPtr from = GlobeTransforms::CreateTransformFromGeocentric(content->coordSys);
        if (from) {
            Vec3 upPoint{{eye[0] + up[0], eye[1] + up[1], eye[2] + up[2]}};
            if (from->Transform(eye.data()) && from->Transform(lookAt.data()) &&
                from->Transform(upPoint.data())) {
                up = minus(upPoint, eye);
            }
        }
    }

    // Depth range from the eye to the farthest point of the content, so nothing is clipped.
    double farthest = length(minus(lookAt, eye)) * 2.0 + 1.0;
    if (content) {
        for (const RGXScene::Mesh& mesh : content->meshes) {
            for (const auto& p : mesh.positions) {
                farthest = std::max(farthest, length(minus(p, eye)));
            }
        }
    }
    const double farDist = farthest * 1.01 + 1.0;
    const double nearDist = std::max(0.01, farDist * 1e-5);

    SoftwareRasterizer raster(width, height);
    raster.clear({{150, 190, 235, 255}});
    if (!raster.setPerspective(eye, lookAt, up, cam.fieldOfView(), nearDist, farDist)) {
        return QImage();
    }
    if (content) {
        std::vector<SoftwareRasterizer::Vertex> vertices;
        std::vector<uint32_t> indices;
        for (const RGXScene::Mesh& mesh : content->meshes) {
            vertices.clear();
            indices.clear();
            // Flat shading: each triangle gets its own three vertices with its own light.
            for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
                const uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
                if (ia >= mesh.positions.size() || ib >= mesh.positions.size() ||
                    ic >= mesh.positions.size()) {
                    continue;
                }
                const Vec3 &a = mesh.positions[ia], &b = mesh.positions[ib], &c = mesh.positions[ic];
                SoftwareRasterizer::Vertex v;
                v.color = {{shade(mesh.color[0], a, b, c), shade(mesh.color[1], a, b, c),
                            shade(mesh.color[2], a, b, c), 255}};
                for (const Vec3* p : {&a, &b, &c}) {
                    v.position = *p;
                    indices.push_back(static_cast<uint32_t>(vertices.size()));
                    vertices.push_back(v);
                }
            }
            raster.drawTriangles(vertices, indices);
        }
    }
    return raster.colorImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace kvo
