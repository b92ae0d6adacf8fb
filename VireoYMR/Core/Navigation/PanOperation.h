#pragma once
// Moves the camera parallel to the view plane so that the scene follows the pointer, scaled by
// the visible size at the depth of the pose's pivot. Works on the pose it is given.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT PanOperation : public Operation
{
public:
    void Update(double dt, CameraPose& camera) override;
};

} // namespace Vireo
