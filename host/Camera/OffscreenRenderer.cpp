/*
 * Stands in for a drawing backend: overlay and icon calls raise counters, the creating calls
 * allocate real icon objects, and the rest do nothing or give a fixed answer. The icon calls share
 * m_liveIcons, which goes up in MakeIcon and CreateThumbnail and down in ReleaseIcon, so it
 * matches the icons still out as long as they come back through ReleaseIcon.
 */
#include "host/Camera/OffscreenRenderer.h"

#include "VireoYMR/Core/Render/DynamicIcon2D.h"

#include <string>

namespace ymr::host {

OffscreenRenderer::~OffscreenRenderer()
{
    // Must run here: once the base destructor starts, virtual calls no longer reach this class's
    // overrides.
    ReleaseAllResources();
}

int OffscreenRenderer::LoadTexture(int textureId)
{
    return textureId != kNoTexture ? 1 : 0;
}

void OffscreenRenderer::UnloadTexture(int) {}

bool OffscreenRenderer::BeginOverlay(const Vireo::Rect&, const Vireo::CameraPose*, int)
{
    ++m_overlays;
    return true;
}

void OffscreenRenderer::EndOverlay(int) {}

void OffscreenRenderer::FillRect(int, const float*, int, const Vireo::DrawStyle*) {}

void OffscreenRenderer::DrawIcon(Vireo::Icon2D* icon)
{
    m_iconsDrawn += icon ? 1 : 0;
}

void OffscreenRenderer::DrawIconValue(Vireo::Icon2D&)
{
    ++m_iconsDrawn;
}

std::wstring OffscreenRenderer::GetResourcePath(int resourceId)
{
    // Resource 12 gives ":/Icons/12.png".
    return L":/Icons/" + std::to_wstring(resourceId) + L".png";
}

Vireo::Icon2D* OffscreenRenderer::MakeIcon()
{
    ++m_liveIcons;
    return new Vireo::Icon2D();
}

Vireo::Icon2D* OffscreenRenderer::CreateThumbnail(int width, int height, const Vireo::CameraPose*)
{
    ++m_liveIcons;
    // Texture numbers only go up, from 1, so two thumbnails do not share one.
    auto* icon = new Vireo::DynamicIcon2D(m_nextTexture++);
    icon->SetSize(width, height);
    return icon;
}

Vireo::Icon2D* OffscreenRenderer::CreateTextIcon(const wchar_t*, float, int width, int height)
{
    Vireo::Icon2D* icon = MakeIcon();
    icon->SetSize(width, height);
    return icon;
}

Vireo::Icon2D* OffscreenRenderer::CreateIconA(const wchar_t*)
{
    return MakeIcon();
}

Vireo::Icon2D* OffscreenRenderer::CreateIconB(const wchar_t*)
{
    return MakeIcon();
}

Vireo::Icon2D* OffscreenRenderer::CreateIconC(const wchar_t*)
{
    return MakeIcon();
}

Vireo::Icon2D* OffscreenRenderer::CreateIconD(const wchar_t*)
{
    return MakeIcon();
}

Vireo::Icon2D* OffscreenRenderer::CreateIconE(const wchar_t*)
{
    return MakeIcon();
}

void OffscreenRenderer::ReleaseIcon(Vireo::Icon2D** icon)
{
    // Clearing the caller's pointer makes a second release through it do nothing, so the count
    // drops once per icon.
    if (icon && *icon) {
        delete *icon;
        *icon = nullptr;
        --m_liveIcons;
    }
}

void OffscreenRenderer::Notify(int, intptr_t, int, bool) {}

bool OffscreenRenderer::ApplyCursor(int)
{
    return true;
}

} // namespace ymr::host
