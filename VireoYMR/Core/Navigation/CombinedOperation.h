#pragma once
// Several operations driven by one gesture: Begin, device motion and device mode reach every
// child. The combination owns its children.

#include "VireoYMR/Core/Navigation/Operation.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <vector>

namespace Vireo {

class VIREO_YMR_EXPORT CombinedOperation : public Operation
{
public:
    CombinedOperation() = default;
    // Deletes the children.
    ~CombinedOperation() override;

    void Begin(int x, int y, NavigationHost* host) override;
    void AddDeviceMotion(const Vector3& translation, const Vector3& rotation) override;
    // Children first, then the combination itself.
    void SetDeviceMode(bool on) override;

    // Appends a child; the combination takes ownership (null entries are kept and skipped).
    void AddOperation(Operation* operation);
    // The child at index, or null past the end.
    Operation* GetOperation(std::size_t index) const;
    const std::vector<Operation*>& Operations() const { return m_children; }
    // Deletes every child.
    void ClearOperations();

private:
    std::vector<Operation*> m_children;
};

} // namespace Vireo
