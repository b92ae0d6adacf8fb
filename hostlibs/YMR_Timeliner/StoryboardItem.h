#pragma once
// The items a storyboard shows over the camera: each has a start time and a duration on the
// storyboard's clock (seconds). Overlays sit on the screen with an anchor, opacity, size and
// offset and come and go with transitions; captions are overlays of formatted text.

#include "YMR_Core/WatermarkInfoEnums.h"
#include "YMR_Timeliner/TextSettings.h"

#include <string>

namespace kvo {

class StoryboardItem
{
public:
    virtual ~StoryboardItem() = default;

    double startTime = 0.0;
    double duration = 0.0;
};

class OverlayItem : public StoryboardItem
{
public:
    // Written into scenario packages: the values stay as they are.
    enum OverlayTransition : int
    {
        None = 0,
        Fade = 1,
        Slide = 2
    };

    WatermarkInfoEnums::Anchor anchor = WatermarkInfoEnums::Center;
    float opacity = 1.0f;
    // Fractions of the screen's width and height.
    float size[2] = {0.5f, 0.1f};
    float offset[2] = {0.0f, 0.0f};
    OverlayTransition inTransition = None;
    double inTransitionDuration = 0.0;
    OverlayTransition outTransition = None;
    double outTransitionDuration = 0.0;
};

class CaptionModelItem : public OverlayItem
{
public:
    // Plain text; lines are separated by "\n".
    std::wstring text;
    TextSettings textSettings;
};

} // namespace kvo
