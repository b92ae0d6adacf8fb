#include "YMR_Framework/ViewZoom.h"

#include "YMR_Visualization/RGXCamera.h"

#include <algorithm>
#include <cmath>

namespace kvo {

bool ViewZoom::ToBox(RGXCamera& camera, const ymr::BBox3d& box, const ITransformPtr& toGeocentric)
{
    if (box.isEmpty() || !toGeocentric) {
        return false;
    }
    auto transformed = [&toGeocentric](double x, double y, double z, double out[3]) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && toGeocentric->Transform(out);
    };
    const double cx = (box.min[0] + box.max[0]) / 2, cy = (box.min[1] + box.max[1]) / 2;
    double centre[3], above[3];
    // Up is where the model's heights grow: the globe's normal, or z in a local system.
    if (!transformed(cx, cy, box.min[2], centre) || !transformed(cx, cy, box.min[2] + 1.0, above)) {
        return false;
    }
    double up[3] = {above[0] - centre[0], above[1] - centre[1], above[2] - centre[2]};
    const double upLength = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    if (!(upLength > 0)) {
        return false;
    }
    double radius = 0;
    for (int corner = 0; corner < 8; ++corner) {
        double p[3];
        if (!transformed(corner & 1 ? box.max[0] : box.min[0], corner & 2 ? box.max[1] : box.min[1],
                         corner & 4 ? box.max[2] : box.min[2], p)) {
            return false;
        }
        radius = std::max(radius, std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) +
                                            (p[1] - centre[1]) * (p[1] - centre[1]) +
                                            (p[2] - centre[2]) * (p[2] - centre[2])));
    }
    // The sphere around the box fills the vertical field of view; a point still gets some room.
    const double halfFov = std::clamp(camera.fieldOfView(), 1.0, 170.0) * 3.141592653589793 / 360.0;
    const double distance = std::max(radius, 10.0) / std::sin(halfFov);
    double eye[3], north[3];
    for (int i = 0; i < 3; ++i) {
        up[i] /= upLength;
        eye[i] = centre[i] + up[i] * distance;
    }
    // Looking straight down, the camera's up must lie across the view: the direction of growing y.
    double ahead[3];
    if (!transformed(cx, cy + 1.0, box.min[2], ahead)) {
        return false;
    }
    const double along =
        (ahead[0] - centre[0]) * up[0] + (ahead[1] - centre[1]) * up[1] + (ahead[2] - centre[2]) * up[2];
    for (int i = 0; i < 3; ++i) {
        north[i] = ahead[i] - centre[i] - along * up[i];
    }
    camera.setViewPoint(eye, centre, north);
    return true;
}

} // namespace kvo
