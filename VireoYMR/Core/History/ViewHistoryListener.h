#pragma once
// Told about every change of a view history. Every notification does nothing by default.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class VIREO_YMR_EXPORT ViewHistoryListener
{
public:
    virtual ~ViewHistoryListener() = default;
    virtual void OnCurrentChanged(int index) {}
    virtual void OnAdded(int index, const CameraPose& pose) {}
    virtual void OnChanged(int index, const CameraPose& pose) {}
    virtual void OnRemoved(int index) {}
    virtual void OnCleared() {}
    virtual void OnBrowseEnded() {}
    virtual void OnBrowseStarted() {}
    virtual void OnBrowseMoved(int index, double weight) {}
};

} // namespace Vireo
