#pragma once
// The graphics context of a 3D view: view options, the camera, the content it shows, pictures
// of it, heights of its ground, rebuilding generation layers and per-object colours.
//
// Layer rebuilds and colours are recorded, not drawn, so that hosts without a view and tests
// can see the requests. Pictures are drawn on the CPU from the scene the host gave.

#include "YMR_Core/Color.h"
#include "YMR_Core/ObjectInfo.h"
#include "YMR_Visualization/LocalFrame.h"
#include "YMR_Visualization/RGXCamera.h"
#include "YMR_Visualization/RGXScene.h"
#include "YMR_Visualization/RGXVisOptions.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class QImage;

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

    // The content of the view; null until the host gives one. Shared: a picture drawn on
    // another thread keeps the scene it began with. A geographic scene is drawn from a copy in a
    // metric east-north-up frame around its centre, made here.
    void setScene(RGXScenePtr scene);
    RGXScenePtr scene() const;

    // A picture of width by height pixels from the camera (the view's own when null), opaque,
    // the sky behind the content. A null image for a side outside 1..16384 or a camera that
    // looks nowhere (eye on its look-at point, up along the view). Thread-safe while nobody
    // moves the view's camera.
    QImage screenShot(int width, int height, const RGXCamera* camera = nullptr) const;

    // Puts a geocentric point on the top of the scene's ground above or below it, in place.
    // False, point unchanged, where there is no ground or no scene.
    bool FindElevationECEF(double xyz[3]) const;

    // Asks for the view to be drawn again.
    void refresh();
    int refreshCount() const { return m_refreshes; }

    // What was asked, in order (for tests and diagnostics).
    int visOptionsWrites() const { return m_optionWrites; }
    const std::vector<int64_t>& regeneratedLayers() const { return m_regenerated; }
    const std::vector<std::map<ObjectInfo, ymr::Color>>& appliedColors() const { return m_applied; }
    void clearRecords();

private:
    mutable std::mutex m_sceneMutex;
    RGXScenePtr m_scene;
    // What pictures draw: the scene itself, or for a geographic model its copy in a metric frame
    // around its centre (degrees across and metres up would squash it to a line).
    RGXScenePtr m_drawScene;
    std::optional<LocalFrame> m_drawFrame;
    int m_refreshes = 0;
    RGXVisOptions m_options;
    RGXCamera m_camera;
    int m_optionWrites = 0;
    std::vector<int64_t> m_regenerated;
    std::vector<std::map<ObjectInfo, ymr::Color>> m_applied;
};

} // namespace kvo
