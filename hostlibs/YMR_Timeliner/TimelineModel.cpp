/*
 * Keeps the storyboards by position and checks each index against the current count before using
 * it.
 */
#include "YMR_Timeliner/TimelineModel.h"

namespace kvo {

Storyboard* TimelineModel::getStoryboard(uint64_t index) const
{
    return index < m_storyboards.size() ? m_storyboards[index].get() : nullptr;
}

uint64_t TimelineModel::addStoryboard(std::unique_ptr<Storyboard> storyboard)
{
    if (!storyboard) {
        return UINT64_MAX;
    }
    m_storyboards.push_back(std::move(storyboard));
    return m_storyboards.size() - 1;
}

bool TimelineModel::removeStoryboard(uint64_t index)
{
    if (index >= m_storyboards.size()) {
        return false;
    }
    // Later storyboards move down by one: with three, removing index 0 turns index 2 into 1.
    m_storyboards.erase(m_storyboards.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

} // namespace kvo
