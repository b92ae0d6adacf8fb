#pragma once
// A view straight down onto a box of a scene: a colour image and a height image (the z of the
// topmost surface per pixel), each at its own size. Image row 0 is the box's north edge
// (largest y), column 0 its west edge.

#include "YMR_Core/BBox.h"
#include "YMR_Visualization/FloatImage.h"
#include "YMR_Visualization/TerrainLODUtil.h"

#include <QImage>

namespace kvo {

class OrthoSnapshot
{
public:
    struct Config
    {
        SnapshotScenePtr scene;
        ymr::BBox3d box; // corners in any order
        // A size of 0 by 0 gives no image of that kind.
        int colorWidth = 0;
        int colorHeight = 0;
        int heightWidth = 0;
        int heightHeight = 0;
    };
    struct Result
    {
        QImage color;       // RGBA8888, transparent black where nothing was drawn
        FloatImage heights; // the box's lowest z where nothing was drawn
    };

    static Result Create(const Config& config);
};

} // namespace kvo
