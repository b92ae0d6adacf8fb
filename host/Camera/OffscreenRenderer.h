#pragma once
// The renderer of the offscreen view: there are no pixels to draw, so it keeps count of what it
// was asked to draw and hands out icons that stand for images and thumbnails.

#include "VireoYMR/Core/Render/Renderer.h"

namespace ymr::host {

class OffscreenRenderer : public Vireo::Renderer
{
public:
    // Gives back every texture and icon still held.
    ~OffscreenRenderer() override;

    int LoadTexture(int textureId) override;
    void UnloadTexture(int textureId) override;
    bool BeginOverlay(const Vireo::Rect& viewport, const Vireo::CameraPose* pose, int reserved) override;
    void EndOverlay(int count) override;
    void FillRect(int vertexCount, const float* vertices, int reserved,
                  const Vireo::DrawStyle* style) override;
    void DrawIcon(Vireo::Icon2D* icon) override;
    void DrawIconValue(Vireo::Icon2D& icon) override;
    std::wstring GetResourcePath(int resourceId) override;
    Vireo::Icon2D* CreateThumbnail(int width, int height, const Vireo::CameraPose* pose) override;
    Vireo::Icon2D* CreateTextIcon(const wchar_t* text, float fontSize, int width, int height) override;
    Vireo::Icon2D* CreateIconA(const wchar_t* path) override;
    Vireo::Icon2D* CreateIconB(const wchar_t* path) override;
    Vireo::Icon2D* CreateIconC(const wchar_t* path) override;
    Vireo::Icon2D* CreateIconD(const wchar_t* path) override;
    Vireo::Icon2D* CreateIconE(const wchar_t* path) override;
    void ReleaseIcon(Vireo::Icon2D** icon) override;
    void Notify(int kind, intptr_t tiles, int tileCount, bool earlierReported) override;
    bool ApplyCursor(int shape) override;

    int OverlayCount() const { return m_overlays; }
    int IconsDrawn() const { return m_iconsDrawn; }
    int LiveIcons() const { return m_liveIcons; }

private:
    Vireo::Icon2D* MakeIcon();

    int m_overlays = 0;
    int m_iconsDrawn = 0;
    int m_liveIcons = 0;
    int m_nextTexture = 1;
};

} // namespace ymr::host
