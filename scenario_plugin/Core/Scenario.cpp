#include "scenario_plugin/Core/Scenario.h"

#include <cmath>

namespace kvo {

const unsigned int Scenario::ThumbnailWidth = 128;
const unsigned int Scenario::ThumbnailHeight = 128;

Scenario::Scenario() = default;
Scenario::Scenario(const Scenario& other) = default;
Scenario& Scenario::operator=(const Scenario& other) = default;
Scenario::~Scenario() = default;

bool Scenario::isValidTileSize(double size)
{
    return std::isfinite(size) && size > 0.0;
}

bool Scenario::setTileSize(double size)
{
    if (!isValidTileSize(size)) {
        return false;
    }
    m_tileSize = size;
    return true;
}

bool Scenario::setMaxImageSize(uint64_t size)
{
    if (!isValidMaxImageSize(size)) {
        return false;
    }
    m_maxImageSize = size;
    return true;
}

void Scenario::setTimelineAutoPlayStoryboard(int index)
{
    m_reelcastAutoPlaySequence = -1;
    m_timelineAutoPlayStoryboard = index < -1 ? -1 : index;
}

void Scenario::setHomePosition(const ymr::Vec<3, double>& position, const ymr::Vec<3, double>& lookAt)
{
    m_cameraPosition = position;
    m_cameraLookAt = lookAt;
    m_homePositionInitialized = true;
}

} // namespace kvo
