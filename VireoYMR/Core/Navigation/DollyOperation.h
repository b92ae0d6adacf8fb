#pragma once
// Moves eye and target together along the view direction, step by step; with a 3D device the
// step shrinks (down to a fifth) as the pivot comes close.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT DollyOperation : public Operation
{
public:
    void Update(double dt, CameraPose& camera) override;
    // This step's input: the device's z motion, or the larger pointer axis (vertical on ties).
    double DollyAmount() const;
};

} // namespace Vireo
