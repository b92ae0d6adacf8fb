#pragma once
// What a storyboard shows at one time, as it renders: the camera (when the storyboard has one
// then) and the fade over the picture (colour and opacity, when one runs then). Reset before
// each render.

#include <array>
#include <cstdint>

namespace kvo {

class TimelineRenderer
{
public:
    struct ViewPoint
    {
        // Geocentric coordinates of the 3D view.
        std::array<double, 3> eye{{0.0, 0.0, 0.0}};
        std::array<double, 3> lookAt{{0.0, 0.0, 0.0}};
        std::array<double, 3> up{{0.0, 0.0, 1.0}};
    };

    void reset();

    bool isViewAvailable() const { return m_hasView; }
    const ViewPoint& getView() const { return m_view; }
    void setView(const ViewPoint& view);

    bool isFadeAvailable() const { return m_hasFade; }
    // Red, green, blue.
    const std::array<uint8_t, 3>& getFadeColor() const { return m_fadeColor; }
    // 0 (clear) to 1 (only the fade colour).
    float getFadeOpacity() const { return m_fadeOpacity; }
    void setFade(const std::array<uint8_t, 3>& color, float opacity);

private:
    bool m_hasView = false;
    ViewPoint m_view;
    bool m_hasFade = false;
    std::array<uint8_t, 3> m_fadeColor{{0, 0, 0}};
    float m_fadeOpacity = 0.0f;
};

} // namespace kvo
