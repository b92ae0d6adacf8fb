#pragma once
// An icon showing an image resource of the host, named by id.

#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT ResourceIcon2D : public Icon2D
{
public:
    // The id that names no image; such an icon serves for its rectangle only.
    static constexpr int kNoImage = 193;

    explicit ResourceIcon2D(int resourceId) : m_resourceId(resourceId) {}
    int GetResourceId() const { return m_resourceId; }

private:
    int m_resourceId;
};

} // namespace Vireo
