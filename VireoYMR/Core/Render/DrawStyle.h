#pragma once
// How the renderer fills a polygon of the overlay.

#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

struct VIREO_YMR_EXPORT DrawStyle
{
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // red, green, blue, alpha
    int textureId = 193;                       // 193: no texture
    int mode = 6;
    float lineWidth = 1.0f;
};

} // namespace Vireo
