#pragma once
// The timeline of a document: its storyboards in order, and a way to the view the timeline
// plays on (for the camera where a storyboard gives none). Owns the storyboards. GUI thread only.

#include "YMR_Timeliner/Storyboard.h"
#include "YMR_Timeliner/TimelineRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kvo {

class TimelineModel
{
public:
    // The current camera of the view the timeline plays on; false when there is none.
    using ViewAdapter = std::function<bool(TimelineRenderer::ViewPoint&)>;

    uint64_t storyboardCount() const { return m_storyboards.size(); }
    // Null when out of range.
    Storyboard* getStoryboard(uint64_t index) const;
    // Takes the storyboard and returns its index; a null one is refused (UINT64_MAX).
    uint64_t addStoryboard(std::unique_ptr<Storyboard> storyboard);
    // Removes and destroys the storyboard at index; false when out of range.
    bool removeStoryboard(uint64_t index);

    const ViewAdapter& viewAdapter() const { return m_viewAdapter; }
    void setViewAdapter(ViewAdapter adapter) { m_viewAdapter = std::move(adapter); }

private:
    std::vector<std::unique_ptr<Storyboard>> m_storyboards;
    ViewAdapter m_viewAdapter;
};

} // namespace kvo
