/*
 * Draws a box of a scene straight down, once for colour and once for heights. The two passes use
 * separate rasterizers because their sizes may differ, and the height pass asks for no colour
 * buffer.
 */
#include "YMR_Visualization/OrthoSnapshot.h"

namespace kvo {

OrthoSnapshot::Result OrthoSnapshot::Create(const Config& config)
{
    Result result;
    const ymr::BBox3d& b = config.box;
    if (b.isEmpty()) {
        return result;
    }
    const auto render = [&](int w, int h, SoftwareRasterizer::Buffers buffers) {
        SoftwareRasterizer r(w, h, buffers);
        r.setOrthographicTopDown(b.min[0], b.min[1], b.min[2], b.max[0], b.max[1], b.max[2]);
        if (config.scene) {
            config.scene->draw(r);
        }
        return r;
    };
    if (config.colorWidth > 0 && config.colorHeight > 0) {
        result.color =
            render(config.colorWidth, config.colorHeight, SoftwareRasterizer::Buffers::ColourAndDepth)
                .takeColorImage();
    }
    if (config.heightWidth > 0 && config.heightHeight > 0) {
        // The box's lowest z fills uncovered pixels, so they read the same as a surface on its
        // floor.
        result.heights =
            render(config.heightWidth, config.heightHeight, SoftwareRasterizer::Buffers::DepthOnly)
                .takeHeightImage(float(b.min[2]));
    }
    return result;
}

} // namespace kvo
