#pragma once
// The 3D view of a document: its graphics context (camera, content, pictures) and the switch of
// its animation. Owned by the host, one per open document.
//
// Animation pauses are counted: the view animates again after as many unpauses as pauses, so
// nested exports and dialogs cannot restart it under each other. Pausing is thread-safe; the
// rest belongs to the GUI thread.

#include "YMR_Visualization/KvoVireoManager.h"
#include "YMR_Visualization/RGXGraphicsContext.h"

#include <atomic>
#include <memory>

namespace kvo {

class RGXView
{
public:
    RGXView();
    virtual ~RGXView();
    RGXView(const RGXView&) = delete;
    RGXView& operator=(const RGXView&) = delete;

    // Never null; lives as long as the view.
    RGXGraphicsContext* graphicsContext() const { return m_context.get(); }
    // The camera library's storyboard and renderers of the view. Never null; lives as long as
    // the view.
    KvoVireoManager* vireoManager() const { return m_vireo.get(); }

    void pauseAnimation();
    // False, nothing changed, when the view was not paused.
    bool unpauseAnimation();
    bool isAnimationPaused() const { return m_pauses.load() > 0; }
    int animationPauseCount() const { return m_pauses.load(); }

    // Draws the view again with what it has now.
    void refresh() { m_context->refresh(); }

private:
    std::unique_ptr<RGXGraphicsContext> m_context;
    std::unique_ptr<KvoVireoManager> m_vireo = std::make_unique<KvoVireoManager>();
    std::atomic<int> m_pauses{0};
};

} // namespace kvo
