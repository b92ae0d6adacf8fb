#pragma once
// Zooming a 3D view to a box of model coordinates: the camera looks straight down at the box's
// centre from where the whole box fits into its field of view.

#include "YMR_Core/BBox.h"
#include "YMR_Core/GlobeTransforms.h"

namespace kvo {

class RGXCamera;

class ViewZoom
{
public:
    // toGeocentric turns model coordinates into the camera's. False, camera unchanged, for an
    // empty box or a box that does not transform.
    static bool ToBox(RGXCamera& camera, const ymr::BBox3d& box, const ITransformPtr& toGeocentric);

private:
    ViewZoom() = delete;
};

} // namespace kvo
