#pragma once
// The 3D view ymr-host gives each open document: the model's generated content (buildings,
// areas, roads, ground; footprints without heights stand on the terrain) as the view's scene, a
// camera that looks at the whole model from the south, the sky of the host setting "SkyTexture",
// and the view as the timeline's camera.

#include <memory>

class QSettings;

namespace kvo {
class KvoDocument;
class KvoView;
namespace api {
class CoreCityModel;
}
} // namespace kvo

namespace ymr::host {

// Builds the view of the model and hands it to the document (replacing any view before).
void AttachDocumentView(kvo::KvoDocument& document, const kvo::api::CoreCityModel& model,
                        const QSettings& settings);

} // namespace ymr::host
