#pragma once
// The camera library's side of a 3D view: the storyboard panel of the view, the camera
// controller on which shots are played (the playback renderer) and the renderer that draws the
// panel and its shot thumbnails (the display renderer). The host sets what its view has; each
// may be missing (null). None is owned. GUI thread only.

namespace Vireo {
class CameraController;
class Renderer;
class Storyboard;
} // namespace Vireo

namespace kvo {

class KvoVireoManager
{
public:
    Vireo::Storyboard* storyboard() const { return m_storyboard; }
    Vireo::CameraController* playbackRenderer() const { return m_playback; }
    Vireo::Renderer* displayRenderer() const { return m_display; }

    void setStoryboard(Vireo::Storyboard* storyboard) { m_storyboard = storyboard; }
    void setPlaybackRenderer(Vireo::CameraController* playback) { m_playback = playback; }
    void setDisplayRenderer(Vireo::Renderer* display) { m_display = display; }

private:
    Vireo::Storyboard* m_storyboard = nullptr;
    Vireo::CameraController* m_playback = nullptr;
    Vireo::Renderer* m_display = nullptr;
};

} // namespace kvo
