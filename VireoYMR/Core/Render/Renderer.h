#pragma once
// The drawing and resource interface through which the camera library reaches the host's 3D
// view. The host derives from it and supplies the pure operations; the library holds renderers
// by pointer and never owns them.
//
// The base keeps use counts of textures and icons by resource id, so that loading and unloading
// happen in batches (UpdateResources), picks the nearest of the quads offered between BeginPick
// and GetPickedId, and can hold cursor changes back so that a burst of them collapses into one.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Math/Point2D.h"
#include "VireoYMR/Core/Math/Ray.h"
#include "VireoYMR/Core/Math/Rect.h"
#include "VireoYMR/Core/Render/DrawStyle.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>
#include <map>
#include <string>

namespace Vireo {

class Icon2D;

class VIREO_YMR_EXPORT Renderer
{
public:
    static constexpr int kNoTexture = 193; // texture id that every counting operation ignores
    static constexpr int kNoIcon = 109;    // icon id likewise
    static constexpr int kDefaultCursor = 26;
    static constexpr int kNoCursorPending = 27;

    Renderer();
    // Forgets the counts. A derived renderer gives loaded textures and icons back first
    // (ReleaseAllResources) while its own operations still exist.
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Unloads textures whose count fell to 0, releases icons whose count fell to 0, then loads
    // textures that gained users; each pass in ascending id order.
    virtual void UpdateResources();
    // Nonzero when the texture was loaded.
    virtual int LoadTexture(int textureId) = 0;
    virtual void UnloadTexture(int textureId) = 0;

    // Starts 2D drawing over the view (viewport rectangle in pixels). Draw only after true, and
    // end with EndOverlay (given the number of items drawn where the caller knows it).
    virtual bool BeginOverlay(const Rect& viewport, const CameraPose* pose, int reserved) = 0;
    virtual void EndOverlay(int count = 0) = 0;
    // Fills the polygon of vertexCount (x, y, z) float triples (the storyboard passes quads).
    virtual void FillRect(int vertexCount, const float* vertices, int reserved, const DrawStyle* style) = 0;

    // Starts a pick: mode 0 casts along +z through the overlay point; mode 1 casts from the eye
    // through the point of the viewport rectangle r (symmetric about the view axis). Other modes
    // return false; the previous result is cleared in every case.
    virtual bool BeginPick(const Point2D& p, const Rect& r, const CameraPose& pose, int mode);
    virtual bool IsPickSupported();
    // Tests each complete group of four vertices (x, y, z floats) as a quad against the pick ray;
    // a strictly nearer hit takes the id. Always true.
    virtual bool PickQuads(int vertexCount, const float* vertices, int id);
    // The id of the nearest hit, -1 when none.
    virtual int GetPickedId();

    // Draws an icon the caller holds (thumbnails, the walk banner).
    virtual void DrawIcon(Icon2D* icon) = 0;
    // Draws an icon built for this one call.
    virtual void DrawIconValue(Icon2D& icon) = 0;
    // Path or name of an image resource.
    virtual std::wstring GetResourcePath(int resourceId) = 0;
    // A new icon showing the view from the pose, or null. Released with ReleaseIcon.
    virtual Icon2D* CreateThumbnail(int width, int height, const CameraPose* pose) = 0;
    // A new icon showing the text, or null. Released with ReleaseIcon.
    virtual Icon2D* CreateTextIcon(const wchar_t* text, float fontSize, int width, int height) = 0;
    // New icons from image files of the id families AcquireIcon serves (see there), or null.
    virtual Icon2D* CreateIconA(const wchar_t* path) = 0;
    virtual Icon2D* CreateIconB(const wchar_t* path) = 0;
    virtual Icon2D* CreateIconC(const wchar_t* path) = 0;
    virtual Icon2D* CreateIconD(const wchar_t* path) = 0;
    virtual Icon2D* CreateIconE(const wchar_t* path) = 0;
    // Destroys an icon this renderer created and nulls the caller's pointer.
    virtual void ReleaseIcon(Icon2D** icon) = 0;

    // Applies the shape at once, or keeps it pending while cursor changes are held (false then).
    virtual bool SetCursor(int shape);
    // The storyboard's tiles under the pointer, marked by their reported flag: kind 5 passes the
    // shot strip (tiles points to tileCount ShotTile records), kind 6 the sequence strip
    // (SequenceTile records); earlierReported tells whether a tile was reported before in the
    // same pass. The records live until the panel's next layout.
    virtual void Notify(int kind, intptr_t tiles, int tileCount, bool earlierReported) = 0;
    // Shows the cursor shape in the view.
    virtual bool ApplyCursor(int shape) = 0;

    // The image that the host string of the id names (CreateIconC of GetResourcePath), or null;
    // given back with ReleaseIcon.
    Icon2D* ResolveResourceString(int stringId);

    // One more user of a texture; it is loaded at the next UpdateResources.
    void AcquireTexture(int textureId);
    // One user less (never below 0); unloaded at the next UpdateResources when none is left.
    void ReleaseTexture(int textureId);
    // The shared icon of the id, created at the first acquire through its family's CreateIcon
    // operation (0-28 A, 29-39 C, 40-43 D, 48-58 B, 59-67 E, 106-107 C) with GetResourcePath;
    // null for other ids or when creation fails. Not owned by the caller.
    Icon2D* AcquireIcon(int iconId);
    // One user less; the icon is released at the next UpdateResources when none is left.
    int ReleaseIconId(int iconId);
    // While held, SetCursor only records the shape; releasing applies the last one when it
    // differs from the shape in force.
    void HoldCursor(bool hold);

    int GetCursor() const { return m_cursor; }
    bool IsCursorHeld() const { return m_cursorHeld; }
    int64_t TextureUseCount(int textureId) const;
    bool IsTextureLoaded(int textureId) const;
    int64_t IconUseCount(int iconId) const;
    const Ray& GetPickRay() const { return m_pickRay; }

protected:
    // Unloads every loaded texture and releases every created icon; for derived destructors.
    void ReleaseAllResources();

private:
    double m_pickDistance;
    int m_pickedId = -1;
    Ray m_pickRay;
    int m_cursor = kDefaultCursor;
    bool m_cursorHeld = false;
    int m_pendingCursor = kNoCursorPending;
    std::map<int, int64_t> m_textureUse;
    std::map<int, int> m_textureLoaded; // LoadTexture's result, 0 = not loaded
    std::map<int, Icon2D*> m_icons;
    std::map<int, int64_t> m_iconUse;
};

} // namespace Vireo
