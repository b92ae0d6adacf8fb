#pragma once
// What the view's display renderer offers beside the camera library's renderer operations: the
// image of a texture it made at run time (a shot thumbnail's, by the id its icon names). A
// display renderer that can give its textures derives from this as well as from
// Vireo::Renderer.

#include <QImage>

namespace kvo {

class KvoRGXRenderer
{
public:
    virtual ~KvoRGXRenderer() = default;
    // The texture's pixels; a null image when no texture has the id.
    virtual QImage LookupDynamicTexture(int textureId) const = 0;
};

} // namespace kvo
