#pragma once
// An icon showing a texture the renderer made at run time (shot thumbnails).

#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT DynamicIcon2D : public Icon2D
{
public:
    explicit DynamicIcon2D(int textureId) : m_textureId(textureId) {}
    int GetTextureId() const { return m_textureId; }

    // Copied from the icon this one replaces.
    uint8_t flag = 0;

private:
    int m_textureId;
};

} // namespace Vireo
