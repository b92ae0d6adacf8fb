/*
 * Counts the users of textures and icons, finds the nearest quad along a pick ray, and applies or
 * defers cursor shapes. Acquire and release calls change the counts, and UpdateResources later
 * compares them with what is loaded; an icon, unlike a texture, is created at its first acquire
 * because the caller needs the pointer. A pick keeps its ray, best distance and id in members, so
 * BeginPick has to come before PickQuads, and GetPickedId reads what the PickQuads calls have
 * left.
 */
#include "VireoYMR/Core/Render/Renderer.h"

#include "VireoYMR/Core/Math/CameraMath.h"
#include "VireoYMR/Core/Render/Icon2D.h"

#include <cmath>

namespace Vireo {

Renderer::Renderer() : m_pickDistance(kMaxDouble) {}

Renderer::~Renderer() = default;

void Renderer::UpdateResources()
{
    // Unloading runs before loading, so what is no longer used is given back before new textures
    // come in.
    for (const auto& [id, count] : m_textureUse) {
        int& loaded = m_textureLoaded[id];
        if (count == 0 && loaded != 0) {
            loaded = 0;
            UnloadTexture(id);
        }
    }
    for (const auto& [id, count] : m_iconUse) {
        // The loop walks m_iconUse, so erasing from m_icons does not disturb it. The count entry
        // stays at 0, and a later AcquireIcon creates the icon anew.
        auto icon = m_icons.find(id);
        if (count == 0 && icon != m_icons.end()) {
            ReleaseIcon(&icon->second);
            m_icons.erase(icon);
        }
    }
    for (const auto& [id, count] : m_textureUse) {
        int& loaded = m_textureLoaded[id];
        if (count > 0 && loaded == 0) {
            // A load that returns 0 leaves the texture marked as not loaded, so the next update
            // tries again.
            loaded = LoadTexture(id);
        }
    }
}

void Renderer::ReleaseAllResources()
{
    for (auto& [id, loaded] : m_textureLoaded) {
        if (loaded != 0) {
            loaded = 0;
            UnloadTexture(id);
        }
    }
    for (auto& [id, icon] : m_icons) {
        ReleaseIcon(&icon);
    }
    m_icons.clear();
    m_textureUse.clear();
    m_textureLoaded.clear();
    m_iconUse.clear();
}

bool Renderer::BeginPick(const Point2D& p, const Rect& r, const CameraPose& pose, int mode)
{
    // Starting at the largest double lets the first hit win whatever its distance.
    m_pickDistance = kMaxDouble;
    m_pickedId = -1;
    if (mode == 0) {
        // Starting at z = -1 puts overlay geometry at z = 0 ahead of the ray's origin.
        m_pickRay.origin = Vector3(p.x, p.y, -1.0);
        m_pickRay.direction = Vector3(0.0, 0.0, 1.0);
        return true;
    }
    if (mode != 1) {
        return false;
    }
    const Vector3 view = pose.View();
    const Vector3 right = view.Cross(pose.up);
    const Vector3 trueUp = right.Cross(view);
    const double d = view.Length();
    // w and h are the sideways and upward offsets, at distance d from the eye, for a unit
    // coordinate of 1. With d = 10 and horizontal angles of 45 and 30 degrees, w is 10 * max(1,
    // 0.577) = 10, so unit.x = 0.5 moves the aim 5 to the right.
    const double w = d * Max(std::tan(pose.fovLeft * kDegToRad), std::tan(pose.fovRight * kDegToRad));
    const double h = d * Max(std::tan(pose.fovTop * kDegToRad), std::tan(pose.fovBottom * kDegToRad));
    Point2D unit;
    r.ToUnit(p, unit);
    m_pickRay.origin = pose.eye;
    m_pickRay.direction =
        ((view + right.Normalized() * (w * unit.x)) + trueUp.Normalized() * (h * unit.y)).Normalize();
    return true;
}

bool Renderer::IsPickSupported()
{
    return true;
}

bool Renderer::PickQuads(int vertexCount, const float* vertices, int id)
{
    // A vertex takes three floats, hence 3 * q. With 10 vertices the quads start at 0 and 4, and
    // the last two vertices are ignored.
    for (int q = 0; q + 4 <= vertexCount; q += 4) {
        const float* v = vertices + 3 * q;
        double t = kMaxDouble;
        // On equal distances the quad offered first keeps the pick.
        if (IntersectQuad(m_pickRay, Vector3(v), Vector3(v + 3), Vector3(v + 6), Vector3(v + 9), t) &&
            t < m_pickDistance) {
            m_pickDistance = t;
            m_pickedId = id;
        }
    }
    return true;
}

int Renderer::GetPickedId()
{
    return m_pickedId;
}

bool Renderer::SetCursor(int shape)
{
    if (m_cursorHeld) {
        m_pendingCursor = shape;
        return false;
    }
    m_cursor = shape;
    return ApplyCursor(shape);
}

void Renderer::HoldCursor(bool hold)
{
    if (hold) {
        // Only the first hold clears the pending shape; a repeated hold must not lose one recorded
        // since.
        if (!m_cursorHeld) {
            m_pendingCursor = kNoCursorPending;
        }
        m_cursorHeld = true;
        return;
    }
    if (m_cursorHeld && m_pendingCursor != kNoCursorPending && m_pendingCursor != m_cursor) {
        m_cursor = m_pendingCursor;
        ApplyCursor(m_cursor);
        m_pendingCursor = kNoCursorPending;
    }
    m_cursorHeld = false;
}

void Renderer::AcquireTexture(int textureId)
{
    if (textureId == kNoTexture) {
        return;
    }
    auto it = m_textureUse.find(textureId);
    if (it != m_textureUse.end()) {
        // A count that fell to 0 can rise again before the next update; the loaded mark is
        // untouched, so the texture is then neither unloaded nor loaded again.
        ++it->second;
        return;
    }
    m_textureUse[textureId] = 1;
    m_textureLoaded[textureId] = 0;
}

void Renderer::ReleaseTexture(int textureId)
{
    if (textureId == kNoTexture) {
        return;
    }
    auto it = m_textureUse.find(textureId);
    if (it != m_textureUse.end() && it->second > 0) {
        --it->second;
    }
}

Icon2D* Renderer::AcquireIcon(int iconId)
{
    if (iconId == kNoIcon) {
        return nullptr;
    }
    auto it = m_icons.find(iconId);
    if (it != m_icons.end()) {
        // This also revives an icon whose count is 0 but which no update has released yet.
        ++m_iconUse[iconId];
        return it->second;
    }
    // The call through this member pointer is still virtual, so the derived renderer's operation
    // runs. Ids between the ranges, such as 44 to 47, leave it null.
    Icon2D* (Renderer::*create)(const wchar_t*) = nullptr;
    if (iconId >= 0 && iconId <= 28) {
        create = &Renderer::CreateIconA;
    } else if ((iconId >= 29 && iconId <= 39) || iconId == 106 || iconId == 107) {
        create = &Renderer::CreateIconC;
    } else if (iconId >= 40 && iconId <= 43) {
        create = &Renderer::CreateIconD;
    } else if (iconId >= 48 && iconId <= 58) {
        create = &Renderer::CreateIconB;
    } else if (iconId >= 59 && iconId <= 67) {
        create = &Renderer::CreateIconE;
    }
    if (!create) {
        return nullptr;
    }
    const std::wstring path = GetResourcePath(iconId);
    Icon2D* icon = (this->*create)(path.c_str());
    // Nothing is recorded on failure, so a later acquire tries the creation again.
    if (!icon) {
        return nullptr;
    }
    m_icons[iconId] = icon;
    m_iconUse[iconId] = 1;
    return icon;
}

int Renderer::ReleaseIconId(int iconId)
{
    if (iconId == kNoIcon) {
        return 0;
    }
    auto it = m_iconUse.find(iconId);
    if (it != m_iconUse.end() && it->second > 0) {
        --it->second;
    }
    return 0;
}

Icon2D* Renderer::ResolveResourceString(int stringId)
{
    const std::wstring name = GetResourcePath(stringId);
    // This icon enters neither m_icons nor m_iconUse, so ReleaseAllResources does not reach it and
    // each call makes another.
    return CreateIconC(name.c_str());
}

int64_t Renderer::TextureUseCount(int textureId) const
{
    auto it = m_textureUse.find(textureId);
    return it == m_textureUse.end() ? 0 : it->second;
}

bool Renderer::IsTextureLoaded(int textureId) const
{
    auto it = m_textureLoaded.find(textureId);
    return it != m_textureLoaded.end() && it->second != 0;
}

int64_t Renderer::IconUseCount(int iconId) const
{
    auto it = m_iconUse.find(iconId);
    return it == m_iconUse.end() ? 0 : it->second;
}

} // namespace Vireo
