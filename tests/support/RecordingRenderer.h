/*
 * Overrides append their name, and in part their arguments, to one ordered call log; cursors,
 * drawn rectangles and opacities go to lists of their own. Icons from the create methods pass
 * through track into the live set and leave it again in ReleaseIcon, so whatever stays in the set
 * is unreleased. The fail and allow flags are read during each call, so a test sets them
 * beforehand to steer the answers.
 */
#pragma once
// A renderer for the camera library's tests: it records what it is asked to do, makes plain icons
// and counts the icons alive, so that a test sees leaks and double releases.

#include "VireoYMR/Core/Render/DynamicIcon2D.h"
#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/Core/Render/Renderer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ymrtest {

class RecordingRenderer : public Vireo::Renderer
{
public:
    // The release runs here, while the overrides and the members they use still exist; from the
    // base destructor a virtual call would no longer reach this class.
    ~RecordingRenderer() override { ReleaseAllResources(); }

    // The number returned differs from the id, so that a test can tell the two apart: id 5 gives
    // 1005. With failLoads set the call is still logged but gives 0.
    int LoadTexture(int id) override
    {
        calls.push_back("LoadTexture(" + std::to_string(id) + ")");
        return failLoads ? 0 : id + 1000;
    }
    void UnloadTexture(int id) override { calls.push_back("UnloadTexture(" + std::to_string(id) + ")"); }
    bool BeginOverlay(const Vireo::Rect& viewport, const Vireo::CameraPose*, int) override
    {
        calls.push_back("BeginOverlay");
        // Kept even when the overlay is then refused.
        lastViewport = viewport;
        return overlayAllowed;
    }
    void EndOverlay(int count) override { calls.push_back("EndOverlay(" + std::to_string(count) + ")"); }
    void FillRect(int, const float*, int, const Vireo::DrawStyle*) override { calls.push_back("FillRect"); }
    // Stores the rectangle as it is at this moment, so moving the icon later does not change the
    // record. No opacity is stored here, so drawnOpacities lines up with drawnRects only while a
    // test draws through DrawIconValue alone.
    void DrawIcon(Vireo::Icon2D* icon) override
    {
        calls.push_back("DrawIcon");
        drawnRects.push_back(icon->GetRect());
    }
    void DrawIconValue(Vireo::Icon2D& icon) override
    {
        calls.push_back("DrawIconValue");
        drawnRects.push_back(icon.GetRect());
        drawnOpacities.push_back(icon.GetOpacity());
    }
    // The test's text for the id, or an image name made from it.
    std::wstring GetResourcePath(int id) override
    {
        // Looked up with find, because indexing the map would add an empty text for an unknown id.
        // Without an entry, id 7 gives "icon7.png".
        const auto it = strings.find(id);
        return it != strings.end() ? it->second : L"icon" + std::to_wstring(id) + L".png";
    }
    // Each thumbnail gets the next texture number, starting at 1; a failed call uses none up.
    Vireo::Icon2D* CreateThumbnail(int width, int height, const Vireo::CameraPose*) override
    {
        calls.push_back("CreateThumbnail(" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return failIcons ? nullptr : track(new Vireo::DynamicIcon2D(++lastTexture));
    }
    Vireo::Icon2D* CreateTextIcon(const wchar_t*, float, int, int) override
    {
        calls.push_back("CreateTextIcon");
        return failIcons ? nullptr : track(new Vireo::Icon2D());
    }
    Vireo::Icon2D* CreateIconA(const wchar_t* path) override { return created("A", path); }
    Vireo::Icon2D* CreateIconB(const wchar_t* path) override { return created("B", path); }
    Vireo::Icon2D* CreateIconC(const wchar_t* path) override { return created("C", path); }
    Vireo::Icon2D* CreateIconD(const wchar_t* path) override { return created("D", path); }
    Vireo::Icon2D* CreateIconE(const wchar_t* path) override { return created("E", path); }
    // The argument itself must not be null, but the icon it points to may be: that call is logged
    // and not counted as foreign. The caller's pointer is null afterwards.
    void ReleaseIcon(Vireo::Icon2D** icon) override
    {
        calls.push_back("ReleaseIcon");
        if (*icon && live.erase(*icon) == 0) {
            ++foreignReleases; // not made here, or released twice
        }
        delete *icon;
        *icon = nullptr;
    }
    // The second argument is left out of the log: kind 3, count 2 and earlier true give
    // "Notify(3,2,1)".
    void Notify(int kind, intptr_t, int count, bool earlier) override
    {
        calls.push_back("Notify(" + std::to_string(kind) + "," + std::to_string(count) + "," +
                        (earlier ? "1" : "0") + ")");
    }
    bool ApplyCursor(int shape) override
    {
        appliedCursors.push_back(shape);
        return true;
    }

    // Compares whole entries, so "LoadTexture" does not count "LoadTexture(5)"; the arguments must
    // be spelled out as logged.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }

    std::map<int, std::wstring> strings;
    std::vector<std::string> calls;
    std::vector<int> appliedCursors;
    std::vector<Vireo::Rect> drawnRects;
    std::vector<double> drawnOpacities;
    Vireo::Rect lastViewport;
    // Icons handed out and not yet released; any left at the end of a test are leaks.
    std::set<Vireo::Icon2D*> live;
    int foreignReleases = 0;
    bool overlayAllowed = true;
    bool failLoads = false;
    bool failIcons = false;

private:
    Vireo::Icon2D* track(Vireo::Icon2D* icon)
    {
        live.insert(icon);
        return icon;
    }
    // Logs before looking at failIcons, so failed attempts show up too. The path is narrowed
    // character by character, which suits plain ASCII names: family B with a.png gives
    // "CreateIconB(a.png)". It must not be null, as its length is taken.
    Vireo::Icon2D* created(const char* family, const wchar_t* path)
    {
        calls.push_back(std::string("CreateIcon") + family + "(" + std::string(path, path + wcslen(path)) +
                        ")");
        return failIcons ? nullptr : track(new Vireo::Icon2D());
    }
    int lastTexture = 0;
};

} // namespace ymrtest
