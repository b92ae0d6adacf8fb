#pragma once
// A CPU renderer of textured, coloured triangles into a colour image and a depth buffer, for
// snapshots and screenshots where there is no graphics device (workers, headless hosts).
//
// Conventions: right-handed world; the camera looks along its view direction with up towards
// the top of the image; pixel (x, y) covers [x, x+1) x [y, y+1) of the image plane and is drawn
// when its centre lies inside a triangle (top-left rule on shared edges, so adjacent triangles
// never draw a pixel twice). Both faces of a triangle are drawn. Depth is the distance from the
// eye plane along the view direction; the nearest fragment wins. A fragment whose alpha (texel
// times vertex colour) is below 128 is cut out (leaves, fences); the others are written as they
// are, without blending, so that the result does not depend on drawing order.
//
// One renderer belongs to one thread; distinct renderers may run on distinct threads and share
// textures (QImage is only read).

#include "YMR_Visualization/FloatImage.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace kvo {

class SoftwareRasterizer
{
public:
    using Vec3 = std::array<double, 3>;

    struct Vertex
    {
        Vec3 position{{0.0, 0.0, 0.0}};
        // Texture coordinates: u to the right, v downwards (v = 0 is the texture's first row);
        // coordinates outside [0, 1] repeat the texture.
        float u = 0.0f;
        float v = 0.0f;
        // Multiplies the texel (or is the colour when there is no texture): R, G, B, A.
        std::array<uint8_t, 4> color{{255, 255, 255, 255}};
    };

    enum class Filter
    {
        Nearest,
        Bilinear
    };

    enum class Buffers
    {
        ColourAndDepth,
        // No colour image (colorImage() is null): the depth is the same, found with less work
        // where no fragment can be cut out (no texture, opaque vertices).
        DepthOnly
    };

    // A colour image and a depth buffer of the size, cleared to transparent black and no depth.
    // Sides must be positive; an empty renderer (0 x 0) draws nothing.
    SoftwareRasterizer(int width, int height, Buffers buffers = Buffers::ColourAndDepth);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Orthographic view straight down (-z) onto the box: x min..max spans the image from left to
    // right, y max..min from top to bottom; only what lies between zMin and zMax is drawn. The
    // depth of a point is zMax - z.
    void setOrthographicTopDown(double xMin, double yMin, double zMin, double xMax, double yMax, double zMax);
    // Orthographic view from eye towards lookAt: halfWidth and halfHeight of the view rectangle
    // (world units), drawn between depth nearDist and farDist.
    void setOrthographic(const Vec3& eye, const Vec3& lookAt, const Vec3& up, double halfWidth,
                         double halfHeight, double nearDist, double farDist);
    // Perspective view from eye towards lookAt with the vertical field of view (degrees, in
    // (0, 180)); the horizontal one follows from the image's aspect. nearDist must be positive.
    // False, view unchanged, on a degenerate camera (eye at lookAt, up along the view, bad
    // field of view or depth range).
    bool setPerspective(const Vec3& eye, const Vec3& lookAt, const Vec3& up, double fovYDegrees,
                        double nearDist, double farDist);

    // Clears the colour image to the colour (R, G, B, A) and the depth buffer to "nothing".
    void clear(std::array<uint8_t, 4> color = {{0, 0, 0, 0}});

    // Draws the triangles (three indexes into vertices each; a trailing incomplete triple and
    // indexes out of range are ignored). The texture, when not null, is sampled with the filter.
    void drawTriangles(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                       const QImage* texture = nullptr, Filter filter = Filter::Bilinear);

    // The colour image (QImage::Format_RGBA8888), a copy.
    QImage colorImage() const { return m_color.copy(); }
    // Depth per pixel from the eye plane; +infinity where nothing was drawn.
    const FloatImage& depthImage() const { return m_depth; }
    // For orthographic views: the drawn point's coordinate along the direction opposite to the
    // view (emptyValue where nothing was drawn). With setOrthographicTopDown this is the world
    // z of the topmost surface.
    FloatImage heightImage(float emptyValue) const;
    // The same two images taken out of a rasterizer that draws no more: no copy, no new buffer
    // (a snapshot per tile on every thread makes these the bulk of its fresh memory).
    QImage takeColorImage() { return std::move(m_color); }
    FloatImage takeHeightImage(float emptyValue);

private:
    struct ClipVertex;
    void drawClipped(const std::vector<ClipVertex>& poly, const QImage* texture, Filter filter);
    void setView(const Vec3& eye, const Vec3& lookAt, const Vec3& up);

    int m_width = 0;
    int m_height = 0;
    QImage m_color;
    FloatImage m_depth;

    bool m_perspective = false;
    Vec3 m_eye{{0.0, 0.0, 0.0}};
    Vec3 m_right{{1.0, 0.0, 0.0}};
    Vec3 m_up{{0.0, 1.0, 0.0}};
    Vec3 m_forward{{0.0, 0.0, -1.0}};
    double m_halfWidth = 1.0;
    double m_halfHeight = 1.0;
    double m_focal = 1.0; // 1 / tan(fovY / 2)
    double m_near = 0.0;
    double m_far = 1.0;
};

} // namespace kvo
