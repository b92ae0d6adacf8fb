#pragma once
// The graphics context of a 3D view, as far as the core library talks to it: view options,
// the camera, rebuilding generation layers and per-object colours.
//
// This stand-in draws nothing: it records what it is given, so that hosts without a view
// and tests can see the requests.

#include "YMR_Core/Color.h"
#include "YMR_Core/ObjectInfo.h"
#include "YMR_Visualization/RGXCamera.h"
#include "YMR_Visualization/RGXVisOptions.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kvo {

class RGXGraphicsContext
{
public:
    virtual ~RGXGraphicsContext();

    const RGXVisOptions& getVisOptions() const { return m_options; }
    void setVisOptions(RGXVisOptions& options);
    RGXCamera& camera() { return m_camera; }

    // Rebuilds the display of the objects of a generation layer (-1: every layer).
    virtual void regenerateLayer(int64_t layerId);
    // Shows the objects in the colours given.
    virtual void applyObjectColors(std::map<ObjectInfo, ymr::Color>& colors);

    // What was asked, in order (for tests and diagnostics).
    int visOptionsWrites() const { return m_optionWrites; }
    const std::vector<int64_t>& regeneratedLayers() const { return m_regenerated; }
    const std::vector<std::map<ObjectInfo, ymr::Color>>& appliedColors() const { return m_applied; }
    void clearRecords();

private:
    RGXVisOptions m_options;
    RGXCamera m_camera;
    int m_optionWrites = 0;
    std::vector<int64_t> m_regenerated;
    std::vector<std::map<ObjectInfo, ymr::Color>> m_applied;
};

} // namespace kvo
