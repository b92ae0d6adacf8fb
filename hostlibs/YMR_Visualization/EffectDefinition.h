#pragma once
// Settings of the shader effects of a view.

#include <cstdint>

namespace kvo {

class EffectDefinition
{
public:
    // How a texture is read: minification and magnification filters (0 nearest, 3 linear with
    // MIP maps), the border colour (packed red in the low byte ... alpha in the high byte) and
    // the largest anisotropy.
    struct TextureSampler
    {
        uint32_t minFilter = 0;
        uint32_t magFilter = 0;
        uint32_t borderColor = 0;
        uint32_t maxAnisotropy = 1;
    };
};

} // namespace kvo
