/*
 * Draws indexed triangles on the CPU into a depth buffer and, if there is one, a colour image. A
 * view setter fixes the eye, the axes and the depth range; drawTriangles then moves vertices into
 * view space, and drawClipped cuts, projects and fills them. The nearest fragment wins and
 * replaces the pixel without blending. Depth is kept as distance along the view direction, not
 * scaled to a unit range, so the height methods can turn it back into heights. The view must be
 * set before drawing, and clear starts a new picture.
 */
#include "YMR_Visualization/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvo {

namespace {

using Vec3 = SoftwareRasterizer::Vec3;

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
}
double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
bool normalise(Vec3& v)
{
    const double len = std::sqrt(dot(v, v));
    // The negated test also catches a NaN length. On failure v keeps its old value, so callers
    // that need a direction must look at the result.
    if (!(len > 1e-12) || !std::isfinite(len)) {
        return false;
    }
    for (double& c : v) {
        c /= len;
    }
    return true;
}

// Marks a pixel nothing was drawn on. Being infinite, it loses the depth test to any finite depth.
constexpr float NoDepth = std::numeric_limits<float>::infinity();

// Screen-space edge function: positive on one side of a->b, zero on it.
double edge(double ax, double ay, double bx, double by, double px, double py)
{
    // The size is twice the area of the triangle a, b, p: for (0,0), (4,0) and (0,4) it is 4 * 4 -
    // 0 = 16.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Of the two triangles sharing an edge, exactly one owns the pixel centres on it: the owner
// sees the edge running one way, the neighbour the other way.
bool ownsEdge(double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    // Works because drawClipped first gives its triangles the same winding, so neighbours run
    // along a shared edge in opposite directions. From (0,0) to (0,5) dy is 5 and the edge is
    // owned; the reverse has -5 and is not.
    return dy > 0.0 || (dy == 0.0 && dx < 0.0);
}

// Texel with repeat wrap; tex is Format_RGBA8888.
std::array<float, 4> texel(const QImage& tex, int x, int y)
{
    const uchar* p = tex.constScanLine(y) + size_t(x) * 4;
    return {{float(p[0]), float(p[1]), float(p[2]), float(p[3])}};
}

// Position in [0, n) of a coordinate that repeats every n.
double wrap(double v, int n)
{
    // Taking the floor makes negative coordinates repeat too: -0.5 with n = 4 gives -0.5 + 4 =
    // 3.5.
    double w = v - double(n) * std::floor(v / double(n));
    if (!(w >= 0.0) || w >= double(n)) {
        w = 0.0; // NaN, or rounding up to n
    }
    return w;
}

std::array<float, 4> sample(const QImage& tex, float u, float v, SoftwareRasterizer::Filter filter)
{
    const int w = tex.width();
    const int h = tex.height();
    if (filter == SoftwareRasterizer::Filter::Nearest) {
        const int x = std::min(int(wrap(double(u) * w, w)), w - 1);
        const int y = std::min(int(wrap(double(v) * h, h)), h - 1);
        return texel(tex, x, y);
    }
    // Texel centres sit at half-integers.
    const double fx = wrap(double(u) * w - 0.5, w);
    const double fy = wrap(double(v) * h - 0.5, h);
    const int x0 = std::min(int(fx), w - 1);
    const int y0 = std::min(int(fy), h - 1);
    // The neighbour wraps as well, so filtering runs across the border. In a texture 4 wide, u = 0
    // gives fx = 3.5, which mixes columns 3 and 0 half and half.
    const int x1 = (x0 + 1) % w;
    const int y1 = (y0 + 1) % h;
    const float ax = float(fx - x0);
    const float ay = float(fy - y0);
    const auto c00 = texel(tex, x0, y0);
    const auto c10 = texel(tex, x1, y0);
    const auto c01 = texel(tex, x0, y1);
    const auto c11 = texel(tex, x1, y1);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const float top = c00[c] + (c10[c] - c00[c]) * ax;
        const float bottom = c01[c] + (c11[c] - c01[c]) * ax;
        out[c] = top + (bottom - top) * ay;
    }
    return out;
}

uint8_t toByte(float v)
{
    // Clamped before the cast, because converting a float outside the byte's range is undefined.
    return uint8_t(std::min(255.0f, std::max(0.0f, std::round(v))));
}

} // namespace

// A vertex in view space: right, up, depth along the view; attributes as floats.
struct SoftwareRasterizer::ClipVertex
{
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
    float attr[6] = {0, 0, 0, 0, 0, 0}; // u, v, r, g, b, a

    // The point at t between a and b, with t = 0 giving a. Plain linear steps are right for the
    // attributes here because nothing has been divided by depth yet.
    static ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, double t)
    {
        ClipVertex r;
        r.x = a.x + (b.x - a.x) * t;
        r.y = a.y + (b.y - a.y) * t;
        r.depth = a.depth + (b.depth - a.depth) * t;
        for (int i = 0; i < 6; ++i) {
            r.attr[i] = float(a.attr[i] + (b.attr[i] - a.attr[i]) * t);
        }
        return r;
    }
};

// With a side of zero or less nothing is allocated. For DepthOnly the colour image stays null, and
// the other methods take that as the sign to leave colour out.
SoftwareRasterizer::SoftwareRasterizer(int width, int height, Buffers buffers)
{
    if (width > 0 && height > 0) {
        m_width = width;
        m_height = height;
        if (buffers == Buffers::ColourAndDepth) {
            m_color = QImage(width, height, QImage::Format_RGBA8888);
        }
    }
    // Needed even for a first picture: a new QImage holds undefined pixels, and the depth buffer
    // is allocated in clear.
    clear();
}

void SoftwareRasterizer::clear(std::array<uint8_t, 4> color)
{
    if (m_width == 0) {
        return;
    }
    // The null test skips the colour rows of a depth-only rasterizer while the depth below is
    // still reset.
    for (int y = 0; y < m_height && !m_color.isNull(); ++y) {
        uchar* row = m_color.scanLine(y);
        for (int x = 0; x < m_width; ++x) {
            std::copy(color.begin(), color.end(), row + size_t(x) * 4);
        }
    }
    m_depth = FloatImage(m_width, m_height, NoDepth);
}

void SoftwareRasterizer::setView(const Vec3& eye, const Vec3& lookAt, const Vec3& up)
{
    m_eye = eye;
    m_forward = sub(lookAt, eye);
    normalise(m_forward);
    // The given up need not be square to the view, but must not lie along it. Forward (0,1,0) with
    // up (0,0,1) gives right (1,0,0), and the second cross product makes an up that is square to
    // both.
    m_right = cross(m_forward, up);
    normalise(m_right);
    m_up = cross(m_right, m_forward);
}

void SoftwareRasterizer::setOrthographicTopDown(double xMin, double yMin, double zMin, double xMax,
                                                double yMax, double zMax)
{
    if (xMin > xMax) {
        std::swap(xMin, xMax);
    }
    if (yMin > yMax) {
        std::swap(yMin, yMax);
    }
    if (zMin > zMax) {
        std::swap(zMin, zMax);
    }
    m_perspective = false;
    // The eye sits on the top face, so depth counts down from zMax. In a box from z 10 to 50, a
    // surface at 30 has depth 20, and geometry above 50 or below 10 is clipped.
    m_eye = {{(xMin + xMax) / 2.0, (yMin + yMax) / 2.0, zMax}};
    m_forward = {{0.0, 0.0, -1.0}};
    m_up = {{0.0, 1.0, 0.0}};
    m_right = {{1.0, 0.0, 0.0}};
    m_halfWidth = (xMax - xMin) / 2.0;
    m_halfHeight = (yMax - yMin) / 2.0;
    m_near = 0.0;
    m_far = zMax - zMin;
}

void SoftwareRasterizer::setOrthographic(const Vec3& eye, const Vec3& lookAt, const Vec3& up,
                                         double halfWidth, double halfHeight, double nearDist, double farDist)
{
    m_perspective = false;
    setView(eye, lookAt, up);
    m_halfWidth = halfWidth;
    m_halfHeight = halfHeight;
    m_near = nearDist;
    m_far = farDist;
}

bool SoftwareRasterizer::setPerspective(const Vec3& eye, const Vec3& lookAt, const Vec3& up,
                                        double fovYDegrees, double nearDist, double farDist)
{
    // Tried on local vectors first, so a refused call leaves the previous view in place.
    Vec3 forward = sub(lookAt, eye);
    Vec3 right = normalise(forward) ? cross(forward, up) : Vec3{{0.0, 0.0, 0.0}};
    // The negated comparisons refuse NaN too. A near distance above zero keeps the later division
    // by depth finite.
    if (!normalise(right) || !(fovYDegrees > 0.0 && fovYDegrees < 180.0) || !(nearDist > 0.0) ||
        !(farDist > nearDist)) {
        return false;
    }
    m_perspective = true;
    setView(eye, lookAt, up);
    // Dividing by 360 halves the angle while turning it into radians. For 90 degrees the tangent
    // of 45 is 1, so a point as far up as it is deep lands on the image edge.
    m_focal = 1.0 / std::tan(fovYDegrees * M_PI / 360.0);
    m_near = nearDist;
    m_far = farDist;
    return true;
}

void SoftwareRasterizer::drawTriangles(const std::vector<Vertex>& vertices,
                                       const std::vector<uint32_t>& indices, const QImage* texture,
                                       Filter filter)
{
    if (m_width == 0) {
        return;
    }
    // Converted once for the whole call, since texel reads four bytes per pixel in this order. The
    // local image keeps the pixels alive while texPtr is in use.
    QImage tex;
    if (texture && !texture->isNull()) {
        tex = texture->format() == QImage::Format_RGBA8888
                  ? *texture
                  : texture->convertToFormat(QImage::Format_RGBA8888);
    }
    const QImage* texPtr = tex.isNull() ? nullptr : &tex;

    std::vector<ClipVertex> tri(3);
    // Leftover indices that do not fill a triangle are ignored: 7 indices draw two.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t idx = indices[i + size_t(k)];
            if (idx >= vertices.size()) {
                // An index past the vertices drops this triangle and the loop goes on with the
                // next.
                valid = false;
                break;
            }
            const Vertex& v = vertices[idx];
            const Vec3 rel = sub(v.position, m_eye);
            ClipVertex& c = tri[size_t(k)];
            c.x = dot(rel, m_right);
            c.y = dot(rel, m_up);
            c.depth = dot(rel, m_forward);
            c.attr[0] = v.u;
            c.attr[1] = v.v;
            for (int ch = 0; ch < 4; ++ch) {
                c.attr[2 + ch] = float(v.color[size_t(ch)]);
            }
        }
        if (valid) {
            drawClipped(tri, texPtr, filter);
        }
    }
}

// Clips one view-space triangle in depth, projects what is left and fills it. The sides of the
// image need no clipping planes, because the range of candidate pixels is clamped to the image.
void SoftwareRasterizer::drawClipped(const std::vector<ClipVertex>& triangle, const QImage* texture,
                                     Filter filter)
{
    // Clip against the near and far planes in view space, so that no vertex reaches the eye plane.
    std::vector<ClipVertex> poly = triangle;
    std::vector<ClipVertex> next;
    for (int plane = 0; plane < 2 && !poly.empty(); ++plane) {
        const auto distance = [&](const ClipVertex& v) {
            // Zero or more on the side that is kept.
            return plane == 0 ? v.depth - m_near : m_far - v.depth;
        };
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % poly.size()];
            const double da = distance(a);
            const double db = distance(b);
            if (da >= 0.0) {
                next.push_back(a);
            }
            if ((da >= 0.0) != (db >= 0.0)) {
                // Adds the point where the edge crosses the plane. With near at 1 and depths 3 and
                // 0, da is 2 and db is -1, so t is 2/3 and the new depth is 1. Cutting off one
                // corner turns a triangle into a quad.
                next.push_back(ClipVertex::lerp(a, b, da / (da - db)));
            }
        }
        poly.swap(next);
    }
    if (poly.size() < 3) {
        return;
    }

    // Project: screen x, y in pixels; q = 1 / w for perspective-correct interpolation.
    struct ScreenVertex
    {
        double sx, sy, q;
        // Points into poly, which must not change from here on.
        const ClipVertex* v;
    };
    std::vector<ScreenVertex> screen;
    screen.reserve(poly.size());
    const double aspect = double(m_width) / double(m_height);
    for (const ClipVertex& v : poly) {
        ScreenVertex s{0.0, 0.0, 1.0, &v};
        if (m_perspective) {
            const double d = std::max(v.depth, 1e-12);
            // The field of view is vertical, so x is also divided by the aspect. In a 200 by 100
            // image with focal 1, x = 2 at depth 2 gives (1 + 0.5) * 0.5 * 200 = 150. Rows count
            // downwards, hence the minus for y.
            s.sx = (1.0 + m_focal / aspect * v.x / d) * 0.5 * m_width;
            s.sy = (1.0 - m_focal * v.y / d) * 0.5 * m_height;
            s.q = 1.0 / d;
        } else {
            // q stays 1 here, which turns the weighting further down into plain linear
            // interpolation.
            s.sx = (v.x + m_halfWidth) / (2.0 * m_halfWidth) * m_width;
            s.sy = (m_halfHeight - v.y) / (2.0 * m_halfHeight) * m_height;
        }
        screen.push_back(s);
    }

    uchar* bits = m_color.isNull() ? nullptr : m_color.bits();
    const qsizetype stride = m_color.bytesPerLine();
    // Without a colour image, a fragment that cannot be cut out needs only its depth.
    bool depthOnly = !bits && !texture;
    // Interpolated alpha stays between the vertex values, so with 128 or more at the corners no
    // pixel can fall under the 127.5 cut and the attributes need not be computed.
    for (const ClipVertex& v : poly) {
        depthOnly = depthOnly && v.attr[5] >= 128.0f;
    }
    // Clipping leaves a convex polygon, so a fan from vertex 0 covers it: a quad becomes 0, 1, 2
    // and 0, 2, 3.
    for (size_t t = 1; t + 1 < screen.size(); ++t) {
        ScreenVertex s0 = screen[0];
        ScreenVertex s1 = screen[t];
        ScreenVertex s2 = screen[t + 1];
        double area = edge(s0.sx, s0.sy, s1.sx, s1.sy, s2.sx, s2.sy);
        // Skips triangles seen edge-on, which would divide by zero, and those with NaN or infinite
        // coordinates.
        if (!(std::abs(area) > 0.0) || !std::isfinite(area)) {
            continue;
        }
        // Gives both facings the same winding, so triangles are drawn from either side. The inside
        // test and ownsEdge rely on it. The swap moves whole vertices, so the attributes go along.
        if (area < 0.0) {
            std::swap(s1, s2);
            area = -area;
        }
        const double minX = std::min({s0.sx, s1.sx, s2.sx});
        const double maxX = std::max({s0.sx, s1.sx, s2.sx});
        const double minY = std::min({s0.sy, s1.sy, s2.sy});
        const double maxY = std::max({s0.sy, s1.sy, s2.sy});
        // Candidate pixels, clamped before the conversion so that far-off vertices cannot overflow.
        const auto first = [](double v, int n) {
            // Pixel centres lie at half-integers, hence the 0.5. The range may be a pixel too
            // wide, which the edge tests sort out. A triangle right of an image 100 wide starts at
            // 100 while last stops at 99, so its loop is empty.
            return int(std::clamp(std::floor(v - 0.5), 0.0, double(n)));
        };
        const auto last = [](double v, int n) {
            // The lower limit of -1 empties the loop for a triangle left of or above the image.
            return int(std::clamp(std::ceil(v - 0.5), -1.0, double(n - 1)));
        };
        const int x0 = first(minX, m_width);
        const int x1 = last(maxX, m_width);
        const int y0 = first(minY, m_height);
        const int y1 = last(maxY, m_height);
        const bool own0 = ownsEdge(s1.sx, s1.sy, s2.sx, s2.sy);
        const bool own1 = ownsEdge(s2.sx, s2.sy, s0.sx, s0.sy);
        const bool own2 = ownsEdge(s0.sx, s0.sy, s1.sx, s1.sy);
        const double q0 = s0.q, q1 = s1.q, q2 = s2.q;
        const ClipVertex& v0 = *s0.v;
        const ClipVertex& v1 = *s1.v;
        const ClipVertex& v2 = *s2.v;
        for (int py = y0; py <= y1; ++py) {
            const double cy = py + 0.5;
            for (int px = x0; px <= x1; ++px) {
                const double cx = px + 0.5;
                // The edge opposite a vertex gives that vertex's weight, so w0 belongs to s0.
                // Inside the triangle the three values add up to area.
                const double w0 = edge(s1.sx, s1.sy, s2.sx, s2.sy, cx, cy);
                const double w1 = edge(s2.sx, s2.sy, s0.sx, s0.sy, cx, cy);
                const double w2 = edge(s0.sx, s0.sy, s1.sx, s1.sy, cx, cy);
                if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0 || (w0 == 0.0 && !own0) || (w1 == 0.0 && !own1) ||
                    (w2 == 0.0 && !own2)) {
                    continue;
                }
                // Weights are scaled by 1 / depth, as attributes do not run linearly across a
                // perspective picture. Halfway on screen between depths 1 and 3 the weights are
                // 1/2 and 1/6, their sum is 2/3, and the depth is 1 / (2/3) = 1.5, not 2.
                const double b0 = w0 / area * q0;
                const double b1 = w1 / area * q1;
                const double b2 = w2 / area * q2;
                const double q = b0 + b1 + b2;
                const double depth = (b0 * v0.depth + b1 * v1.depth + b2 * v2.depth) / q;
                float& stored = m_depth.at(px, py);
                // At equal depth the fragment drawn first stays. A NaN depth fails the test as
                // well and is dropped.
                if (!(depth < double(stored))) {
                    continue;
                }
                if (depthOnly) {
                    stored = float(depth);
                    continue;
                }
                float a[6];
                for (int i = 0; i < 6; ++i) {
                    a[i] = float((b0 * v0.attr[i] + b1 * v1.attr[i] + b2 * v2.attr[i]) / q);
                }
                std::array<float, 4> rgba{{a[2], a[3], a[4], a[5]}};
                if (texture) {
                    const auto t = sample(*texture, a[0], a[1], filter);
                    for (int c = 0; c < 4; ++c) {
                        // The texel is tinted by the vertex colour; 255 leaves it as it is.
                        rgba[size_t(c)] = t[size_t(c)] * rgba[size_t(c)] / 255.0f;
                    }
                }
                // Tested before the depth is stored, so cut-out parts of a texture do not hide
                // what lies behind them.
                if (rgba[3] < 127.5f) {
                    continue;
                }
                stored = float(depth);
                if (!bits) {
                    continue;
                }
                uchar* out = bits + stride * py + px * 4;
                for (int c = 0; c < 4; ++c) {
                    out[c] = toByte(rgba[size_t(c)]);
                }
            }
        }
    }
}

FloatImage SoftwareRasterizer::heightImage(float emptyValue) const
{
    FloatImage out(m_width, m_height, emptyValue);
    // Height of the eye against the view direction. Looking straight down from z 50 this is 50,
    // and a depth of 20 gives height 30. The result is a z value only for a view straight down.
    const double eyeHeight = -dot(m_eye, m_forward);
    for (size_t i = 0; i < out.values.size(); ++i) {
        const float d = m_depth.values[i];
        if (d != NoDepth) {
            out.values[i] = float(eyeHeight - double(d));
        }
    }
    return out;
}

FloatImage SoftwareRasterizer::takeHeightImage(float emptyValue)
{
    // Reuses the depth buffer for the result instead of allocating a second image. Afterwards the
    // rasterizer has no depth buffer, so clear must run before it draws again.
    FloatImage out = std::move(m_depth);
    m_depth = FloatImage();
    const double eyeHeight = -dot(m_eye, m_forward);
    for (float& d : out.values) {
        d = d != NoDepth ? float(eyeHeight - double(d)) : emptyValue;
    }
    return out;
}

} // namespace kvo
